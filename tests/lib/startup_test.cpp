/*
 * Starts a whole program on a headless backend for each case, then judges start-up by the captured
 * log, the data directory, the exit code and the windows. Whatever start-up reads, such as the
 * settings file, environment variables and a registered time zone, is put in place before start()
 * is called. Time moves when a test advances the harness, so a 45 minute reminder interval passes
 * without real waiting.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/time/local_zone.hpp"
#include "program.hpp"

namespace tolvi::lib {
namespace {

using testing::Program;

// Keeps the matching texts in log order and gives an empty vector when none match. Comparing the
// result with a one-element vector therefore checks the wording and also that the line was logged
// once.
std::vector<std::string> lines_starting(const log::Capture& logs, std::string_view prefix) {
  std::vector<std::string> out;
  for (auto& text : logs.texts("tolvi_lib"))
    if (text.starts_with(prefix)) out.push_back(text);
  return out;
}

TEST(Startup, AFirstStartLogsTheStartBootAndDefaultSettingsLines) {
  Program p;
  ASSERT_TRUE(p.start().has_value());
  auto lines = p.logs().texts("tolvi_lib");
  // Stops the test here if too few lines came, since lines[0] is read next.
  ASSERT_GE(lines.size(), 3u);
#ifdef NDEBUG
  // The debug flag in the first line follows the build type, so the expected text is chosen by the
  // same macro that switches assert() off.
  EXPECT_EQ(lines[0], "Tolvi 1.3.2 starting (os=linux arch=x86_64 debug=false)");
#else
  EXPECT_EQ(lines[0], "Tolvi 1.3.2 starting (os=linux arch=x86_64 debug=true)");
#endif
  // No settings file was written before start(), which is what makes this a first boot with
  // onboarding due.
  EXPECT_EQ(lines_starting(p.logs(), "boot "),
            std::vector<std::string>{"boot first_boot=true completed_onboarding=false run_onboarding=true"});
  EXPECT_EQ(lines_starting(p.logs(), "loaded settings: "),
            std::vector<std::string>{
                "loaded settings: interval=Fixed { minutes: 45 } active_hours=none micro(enabled=true interval=15m) "
                "auto_pause=true fullscreen=true launch_at_login=true completed_onboarding=false shortcuts=0"});
  EXPECT_TRUE(std::filesystem::is_directory(p.data_dir()));
  EXPECT_FALSE(std::filesystem::exists(p.data_dir() / "settings.json")) << "loading never writes the file";
}

TEST(Startup, TheBootLineFollowsTheSettingsFile) {
  struct Case {
    std::string file;
    std::string boot;
  };
  // The second file exists but cannot be parsed: first_boot stays false because a file was found,
  // while completed_onboarding falls back to false and so onboarding runs again.
  for (const auto& c : std::vector<Case>{
           {R"({"pattern":{"Static":{"preset_id":1,"countdown_seconds":10.0,"rounds":8}},)"
            R"("scheduler":{"interval":{"mode":"fixed","minutes":45}},"completed_onboarding":true})",
            "boot first_boot=false completed_onboarding=true run_onboarding=false"},
           {"{ not json", "boot first_boot=false completed_onboarding=false run_onboarding=true"},
       }) {
    // A new program for each case keeps the boot line of one case out of the log of the next.
    Program p;
    p.write_settings(c.file);
    ASSERT_TRUE(p.start().has_value());
    EXPECT_EQ(lines_starting(p.logs(), "boot "), std::vector<std::string>{c.boot}) << c.file;
  }
}

TEST(Startup, OnboardingStartsOnlyWhenDue) {
  Program first;
  ASSERT_TRUE(first.start().has_value());
  // The onboarding waits 1300 ms before it shows its window, so the clock has to reach that point
  // before anything can be seen.
  first.harness().advance(std::chrono::milliseconds(1300));
  EXPECT_TRUE(first.logs().contains("onboarding started"));
  EXPECT_TRUE(first.harness().backend().window("settings")->visible);
}

TEST(Startup, ADataDirectoryThatCannotBeCreatedStopsStartUp) {
  Program p;
  // A file where the directory's parent should be: creating it fails even for root.
  std::filesystem::remove_all(p.data_dir());
  std::ofstream(p.data_dir().parent_path() / "blocker") << "x";
  // The data directory is now looked for below a regular file, which the system answers with "Not
  // a directory", the text expected below.
  testing::ScopedEnv blocked("XDG_DATA_HOME", (p.data_dir().parent_path() / "blocker").c_str());
  EXPECT_FALSE(p.start().has_value());
  EXPECT_EQ(p.harness().backend().exit_code(), panic_exit_code);
  // Someone started from the desktop sees no standard error: the backend shows the fault too.
  EXPECT_THAT(p.harness().backend().ops(),
              ::testing::Contains(::testing::StartsWith(
                  "fatal Tolvi could not start: failed to create app data dir: Not a directory")));
  // The prefix ends before the position within the source file, so the check survives edits that
  // move the failing statement.
  auto panics = lines_starting(p.logs(), "panic: panicked at src/lib/setup.cpp:");
  ASSERT_EQ(panics.size(), 1u);
  EXPECT_NE(panics[0].find(":\nfailed to create app data dir: Not a directory"), std::string::npos) << panics[0];
}

}  // namespace
}  // namespace tolvi::lib

namespace tolvi::lib {
namespace {

// The preset query is sent straight after start(), without advancing the clock, so the database
// and its three presets must be ready by the time start() returns.
TEST(Startup, TheDatabaseIsOpenedWithTheBuiltInPresetsBeforeThePagesCanCall) {
  Program p;
  ASSERT_TRUE(p.start().has_value());
  EXPECT_TRUE(p.logs().contains("opening database at " + (p.data_dir() / "tolvi.db").string()));
  auto presets = p.page("settings").invoke("breath_cycle_preset_find_all");
  ASSERT_TRUE(presets.ok) << presets.value;
  EXPECT_EQ(presets.value.size(), 3u);
}

TEST(Startup, RemindersTellTheirActiveHoursByTheRegisteredZone) {
  using namespace std::chrono;
  // 12:00 UTC is 21:00 in Tokyo: outside active hours of 9 to 18 there, inside them in UTC.
  Program p{sys_days(2024y / July / 1) + 12h};
  // Registered before start(), so the reminders use this zone and not the one of the machine
  // running the test.
  p.app().state().emplace<time::LocalZone>(time::LocalZone::pinned(*time::Zone::named("Asia/Tokyo")));
  p.write_settings(R"({"pattern":{"Static":{"preset_id":1,"countdown_seconds":10.0,"rounds":8}},)"
                   R"("scheduler":{"interval":{"mode":"fixed","minutes":45},"active_hours":{"start":9,"end":18}},)"
                   R"("micro_reminders":{"enabled":false,"interval_minutes":15,"rounds":4,"preset_id":null},)"
                   R"("completed_onboarding":true})");
  ASSERT_TRUE(p.start().has_value());
  p.harness().advance(45min);
  bool skipped_at_local_hour = false;
  // One matching line is enough. The reminder comes due at 12:45 UTC, which is 21:45 in Tokyo,
  // hence local_hour=21.
  for (const auto& line : p.logs().texts("tolvi_lib::scheduler"))
    skipped_at_local_hour |= line.starts_with("scheduler breathing_prompt: skipping fire") &&
                             line.find("within_active_hours=false local_hour=21 ") != std::string::npos;
  EXPECT_TRUE(skipped_at_local_hour);
}

TEST(Startup, RemindersFollowTheMachinesZoneWhileTheProgramRuns) {
  using namespace std::chrono;
  testing::ScopedEnv tokyo("TZ", "Asia/Tokyo");
  Program p{sys_days(2024y / July / 1) + 12h};
  p.write_settings(R"({"pattern":{"Static":{"preset_id":1,"countdown_seconds":10.0,"rounds":8}},)"
                   R"("scheduler":{"interval":{"mode":"fixed","minutes":45},"active_hours":{"start":9,"end":18}},)"
                   R"("micro_reminders":{"enabled":false,"interval_minutes":15,"rounds":4,"preset_id":null},)"
                   R"("completed_onboarding":true})");
  ASSERT_TRUE(p.start().has_value());
  p.harness().advance(45min);  // 21:45 in Tokyo
  {
    // TZ changes under the running program. The first check at 12:45 UTC is 21:45 in Tokyo and is
    // skipped; the second at 13:30 UTC is read as hour 13, inside 9 to 18, and fires.
    testing::ScopedEnv travelled("TZ", "Etc/UTC");
    p.harness().advance(45min);  // 13:30 where the machine is now
  }
  std::vector<std::string> checks;
  for (const auto& line : p.logs().texts("tolvi_lib::scheduler")) {
    if (line.starts_with("firing scheduler breathing_prompt")) checks.push_back("fired");
    if (line.starts_with("scheduler breathing_prompt: skipping fire")) {
      const auto from = line.find("within_active_hours=");
      // The space before active_hours= matters: without it the search would stop inside
      // within_active_hours= itself. The piece kept runs up to that space.
      checks.push_back(line.substr(from, line.find(" active_hours=") - from));
    }
  }
  EXPECT_EQ(checks, (std::vector<std::string>{"within_active_hours=false local_hour=21", "fired"}));
}

TEST(Startup, ADatabaseThatCannotBeOpenedStopsStartUp) {
  Program p;
  // A directory stands where the database file belongs, so SQLite cannot open it. The call creates
  // the data directory as well, so start-up gets past that step and fails at the database.
  std::filesystem::create_directories(p.data_dir() / "tolvi.db");
  EXPECT_FALSE(p.start().has_value());
  EXPECT_EQ(p.harness().backend().exit_code(), panic_exit_code);
  bool found = false;
  for (auto& line : p.logs().texts("tolvi_lib")) found |= line.find("\nfailed to open database: ") != std::string::npos;
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace tolvi::lib
