/*
 * Checks the logger from two sides: Capture collects finished records in memory, while configure
 * with a temporary directory sends lines to a real tolvi.log. The configuration outlives a single
 * test, so the tests that call configure end by setting one without a directory while their folder
 * still exists. Files are looked at only after flush, since lines may still be buffered before it.
 */
#include "platform/log/log.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <vector>

#include "platform/log/capture.hpp"
#include "platform/log/panic_hook.hpp"
#include "tests/support/temp_dir.hpp"

namespace tolvi::log {
namespace {

namespace fs = std::filesystem;

using testing::TempDir;

TEST(Log, InfoAndAboveAreKeptDebugAndTraceDropped) {
  Capture capture;
  const Target log{"tolvi_lib::settings"};
  log.trace("t");
  log.debug("saved {} position x={} y={}", "micro_breath_reminders", 1, 2);
  log.info("settings saved to {}", "/x");
  log.warn("w");
  log.error("e");
  EXPECT_EQ(capture.records(), (std::vector<Record>{{Level::info, "tolvi_lib::settings", "settings saved to /x"},
                                                    {Level::warn, "tolvi_lib::settings", "w"},
                                                    {Level::error, "tolvi_lib::settings", "e"}}));
}

TEST(Log, ArgumentsAreNotFormattedForADroppedLine) {
  Capture capture;
  int formatted = 0;
  const Target log{"tolvi_lib"};
  auto describe = [&] {
    ++formatted;
    return std::string("x");
  };
  // C++ evaluates arguments before the call, so debug() alone could not keep describe() from
  // running; the enabled() check around it does.
  if (log.enabled(Level::debug)) log.debug("{}", describe());
  EXPECT_EQ(formatted, 0);
}

TEST(Log, TheFileRotatesAtFiveMebibytesAndKeepsThreeRotatedFiles) {
  TempDir dir;
  ASSERT_TRUE(configure({.standard_output = false, .directory = dir.path()}).has_value());
  const Target log{"tolvi_lib"};
  const std::string line(1000, 'x');
  // 26624 lines of at least 1000 bytes are over 25 MiB, while the four files kept hold at most 20
  // MiB. The oldest output must therefore have been dropped by the end.
  for (int i = 0; i < 26 * 1024; ++i) log.info("{}", line);  // about 26 MiB with the line headers
  flush();

  EXPECT_TRUE(fs::exists(dir.path() / "tolvi.log"));
  for (int n = 1; n <= 3; ++n) {
    auto rotated = dir.path() / ("tolvi." + std::to_string(n) + ".log");
    ASSERT_TRUE(fs::exists(rotated)) << rotated;
    EXPECT_LE(fs::file_size(rotated), 5u * 1024 * 1024);
    // A line is a little over 1000 bytes and rotation comes before the line that would not fit, so
    // a full file ends less than 2 KiB below 5 MiB.
    EXPECT_GT(fs::file_size(rotated), 5u * 1024 * 1024 - 2 * 1024);
  }
  EXPECT_FALSE(fs::exists(dir.path() / "tolvi.4.log"));
  // Counting the entries also catches leftovers under names not tested above: tolvi.log and three
  // rotated files make 4.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 4);
  ASSERT_TRUE(configure({.standard_output = false}).has_value());
}

TEST(Log, LinesCarryTheirTargetAndLevelInTheFile) {
  TempDir dir;
  ASSERT_TRUE(configure({.standard_output = false, .directory = dir.path()}).has_value());
  Target("tolvi_lib::scheduler").warn("scheduler breathing_prompt: skipped");
  flush();
  ASSERT_TRUE(configure({.standard_output = false}).has_value());
  std::ifstream in(dir.path() / "tolvi.log");
  // The extra parentheses keep this from being parsed as a function declaration; the empty braces
  // are the end iterator.
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("[tolvi_lib::scheduler][warning] scheduler breathing_prompt: skipped"), std::string::npos)
      << text;
}

// A FIFO in the log file's place would hold start-up for ever waiting for a reader.
TEST(Log, ALogFileThatIsNoRegularFileIsRefusedAtOnce) {
  TempDir dir;
  fs::create_directories(dir.path());
  const auto file = dir.path() / "tolvi.log";
  struct Case {
    std::string name;
    std::function<void()> make;
  };
  // The cases share one path, so each object is made by its function only when its turn comes.
  for (const auto& c : std::vector<Case>{
           {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
           {"a link to a device", [&] { fs::create_symlink("/dev/null", file); }},
           {"a directory", [&] { fs::create_directory(file); }},
       }) {
    c.make();
    auto configured = configure({.standard_output = false, .directory = dir.path()});
    ASSERT_FALSE(configured.has_value()) << c.name;
    EXPECT_NE(configured.error().find("the log file " + file.string() + " is not a regular file"), std::string::npos)
        << c.name << ": " << configured.error();
    // A refused configuration must not leave a path behind that nothing is written to.
    EXPECT_FALSE(file_path().has_value()) << c.name;
    // Frees the name for the next case; for the link this removes the link itself and not
    // /dev/null.
    fs::remove(file);
  }
  ASSERT_TRUE(configure({.standard_output = false}).has_value());
}

TEST(Log, ThePanicHookLogsOnceAtErrorThenRunsTheHookItWraps) {
  Capture capture;
  int previous_calls = 0;
  auto hook = logging_panic_hook([&](const PanicInfo&) { ++previous_calls; });
  // File, line and column join the message as save.cpp:40:9, while the thread name is left out of
  // the record.
  hook(PanicInfo{"boom", "src/window_position/save.cpp", 40, 9, "tolvi-save"});
  EXPECT_EQ(capture.records(), (std::vector<Record>{{Level::error, "tolvi_lib",
                                                     "panic: panicked at src/window_position/save.cpp:40:9:\nboom"}}));
  EXPECT_EQ(previous_calls, 1);
}

}  // namespace
}  // namespace tolvi::log
