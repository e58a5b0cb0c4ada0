/*
 * Checks how settings travel between a record and settings.json in a temporary folder, byte for
 * byte and with the log records each step leaves. Loading never fails towards its caller: a file
 * that is absent, unreadable or malformed gives the default record, and the log tells which case
 * it was. Saving returns the error text when it fails, creates missing folders, writes through
 * links and keeps a copy of an old file it cannot read. The fixture captures the log, so loops
 * over several cases clear it before each one.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "platform/log/capture.hpp"
#include "settings/json.hpp"
#include "settings/settings_file.hpp"
#include "tests/support/temp_dir.hpp"

namespace tolvi::log {
// Readable failures.
inline void PrintTo(const Record& r, std::ostream* os) {
  *os << level_name(r.level) << " " << r.target << ": " << r.text;
}
}  // namespace tolvi::log

namespace tolvi::settings {
namespace {

namespace fs = std::filesystem;
using log::Level;
using log::Record;

// The log target that load and save report under. Comparisons of full records check it along with
// level and text.
constexpr std::string_view target = "tolvi_lib::settings";

// The exact bytes of a saved default record: two-space indent, null for options that are not set
// and no line feed at the end. Saves are compared with this as a whole, so field order and number
// format count too.
constexpr std::string_view default_file = R"({
  "pattern": {
    "Static": {
      "preset_id": 1,
      "countdown_seconds": 10.0,
      "rounds": 8
    }
  },
  "scheduler": {
    "interval": {
      "mode": "fixed",
      "minutes": 45
    },
    "active_hours": null,
    "notification": null
  },
  "micro_reminders": {
    "enabled": true,
    "interval_minutes": 15,
    "rounds": 4,
    "preset_id": null
  },
  "auto_pause": {
    "enabled": true
  },
  "visuals": {
    "fullscreen": true,
    "visualization": {
      "Orb3DVisualization": {}
    }
  },
  "launch_at_login": true,
  "completed_onboarding": false,
  "shortcuts": {},
  "streak_settings": {
    "enabled": true,
    "criteria": {
      "min_completion": {
        "MinSessionCount": 3
      },
      "break_days": {
        "DynamicSkipDays": {
          "allowed": 2
        }
      }
    }
  }
})";

// The two required fields, then whatever a case adds.
constexpr std::string_view pattern = R"("pattern":{"Static":{"preset_id":1,"countdown_seconds":10.0,"rounds":8}})";
// The expected error columns depend on the length of these two constants. `pattern` has 72
// characters and this one 54, so changing either shifts the positions in the table of refusals.
constexpr std::string_view scheduler = R"("scheduler":{"interval":{"mode":"fixed","minutes":45}})";

// Builds a compact file on one line. Doubled braces are fmt's escape for a single one, and the
// closing brace is added last so that extra members land inside the object. Without members the
// text has 1 + 72 + 1 + 54 + 1 = 129 characters, which is why the stray `x` after a space is
// reported at column 131.
std::string file_with(std::string_view members = {}) {
  std::string text = fmt::format("{{{},{}", pattern, scheduler);
  if (!members.empty()) text += fmt::format(",{}", members);
  return text + "}";
}

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SettingsFile : public ::testing::Test {
 protected:
  // Not made beforehand: the first save makes it.
  fs::path data_dir() const { return root_.path() / "io.tolviapp.breathe.app"; }
  fs::path dir() const { return data_dir(); }
  fs::path file() const { return dir() / "settings.json"; }
  fs::path backup() const { return dir() / "settings.json.bak"; }

  // Creates the folder first, since a test may not have saved yet, and replaces what the file
  // held. The temporary stream closes at the end of the statement, so the bytes are written before
  // the next call reads them.
  void write_file(std::string_view text) {
    fs::create_directories(dir());
    std::ofstream(file(), std::ios::binary | std::ios::trunc) << text;
  }
  std::vector<std::string> names_in_dir() const {
    std::vector<std::string> names;
    // Directory order is unspecified, hence the sort below. Each entry is listed, so a leftover
    // temporary file would show up in a comparison.
    for (const auto& entry : fs::directory_iterator(dir())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::TempDir root_{"tolvi-settings"};
  log::Capture capture_;
};

// An absent file is an ordinary start and is logged as info, whereas a file that is there but
// unusable is logged as an error.
TEST_F(SettingsFile, NoFileLoadsTheDefaultsAndLeavesTheFileAbsent) {
  EXPECT_EQ(settings_path(data_dir()), file());
  EXPECT_FALSE(settings_file_exists(data_dir()));
  EXPECT_EQ(load_settings_file(data_dir()), Settings{});
  EXPECT_EQ(capture_.records(),
            (std::vector<Record>{{Level::info, std::string(target),
                                  fmt::format("settings file not found at {}, using defaults", file().string())}}));
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(SettingsFile, TheDefaultRecordIsWrittenIndentedWithoutAFinalLineFeed) {
  ASSERT_TRUE(save_settings_file(data_dir(), Settings{}).has_value());
  EXPECT_EQ(read_bytes(file()), default_file);
  EXPECT_TRUE(settings_file_exists(data_dir()));
  // One record and no warning: a file that was absent before the save does not count as
  // unreadable.
  EXPECT_EQ(
      capture_.records(),
      (std::vector<Record>{{Level::info, std::string(target), fmt::format("settings saved to {}", file().string())}}));
  // Nothing but the file is left in the folder.
  EXPECT_EQ(names_in_dir(), (std::vector<std::string>{"settings.json"}));
  EXPECT_EQ(load_settings_file(data_dir()), Settings{});
}

TEST_F(SettingsFile, SaveThenLoadGivesTheSameRecordAndTheSameBytes) {
  // The values are picked to strain the round trip: negative ids, a fraction with no exact binary
  // form, quotes, a line feed, a non-ASCII letter and a trigger with an empty list.
  Settings s;
  s.pattern = BreathingPatternConfigPlaylist{-7};
  s.scheduler = {Random{20, 60}, ActiveHours{9, 18}, Notification{NotificationType::BreathingPrompt, 30}};
  s.micro_reminders = {false, 25, 6, -3};
  s.auto_pause.enabled = false;
  s.visuals = {false, FlatOrbVisualization{OrbAnimationMode::Uneven, 0.1}};
  s.launch_at_login = false;
  s.completed_onboarding = true;
  s.shortcuts = {{ShortcutTrigger::BreathingStarted, {{"Focus \"on\""}, {"zwölf\n"}}},
                 {ShortcutTrigger::MicroBreathEnded, {}}};
  // Saturday appears twice on purpose. The list must come back with its order and its repeat, not
  // as a set.
  s.streak_settings = {std::nullopt, {CompletionRate{0.7}, FixedRestDays{{Weekday::Sat, Weekday::Sun, Weekday::Sat}}}};

  ASSERT_TRUE(save_settings_file(data_dir(), s).has_value());
  const std::string first = read_bytes(file());
  EXPECT_EQ(load_settings_file(data_dir()), s);
  // The load runs before the save, as its argument. Equal bytes after this second pass show that
  // the format is stable and nothing drifts from one save to the next.
  ASSERT_TRUE(save_settings_file(data_dir(), load_settings_file(data_dir())).has_value());
  EXPECT_EQ(read_bytes(file()), first);
}

// One malformed file and the error it must give. Columns count from 1 in the one-line text: with
// the scheduler missing, the file is 72 characters of pattern in two braces, and the fault is
// found at the closing one, column 74.
struct Refusal {
  std::string_view name;
  std::string text;
  std::string message;    // as the text reader gives it
  bool value_too = true;  // false where a parsed value cannot show the fault
};

// Every fault rejects the whole file. The reader of a page's parsed value gives the same message
// without the position.
const Refusal refusals[] = {
    {"empty", "", "EOF while parsing a value at line 1 column 0", false},
    {"only whitespace", " \n\t ", "EOF while parsing a value at line 2 column 2", false},
    {"cut short", R"({"pattern":{"Static")", "EOF while parsing an object at line 1 column 20", false},
    {"trailing text", file_with() + " x", "trailing characters at line 1 column 131", false},
    {"byte-order mark", "\xEF\xBB\xBF" + file_with(), "expected value at line 1 column 1", false},
    {"empty object", "{}", "missing field `pattern` at line 1 column 2"},
    {"no scheduler", fmt::format("{{{}}}", pattern), "missing field `scheduler` at line 1 column 74"},
    {"a field twice", file_with(pattern), "duplicate field `pattern` at line 1 column 138", false},
    {"interval tag in capitals",
     fmt::format(R"({{{},"scheduler":{{"interval":{{"mode":"Fixed","minutes":45}}}}}})", pattern),
     "unknown variant `Fixed`, expected `fixed` or `random` at line 1 column 113"},
    {"interval without its tag", fmt::format(R"({{{},"scheduler":{{"interval":{{"minutes":45}}}}}})", pattern),
     "missing field `mode` at line 1 column 112"},
    {"negative minutes", fmt::format(R"({{{},"scheduler":{{"interval":{{"mode":"fixed","minutes":-1}}}}}})", pattern),
     "invalid value: integer `-1`, expected u64 at line 1 column 127"},
    {"fractional minutes",
     fmt::format(R"({{{},"scheduler":{{"interval":{{"mode":"fixed","minutes":1.5}}}}}})", pattern),
     "invalid type: floating point `1.5`, expected u64 at line 1 column 128"},
    {"scheduler as a list", fmt::format(R"({{{},"scheduler":[]}})", pattern),
     "invalid type: sequence, expected struct SchedulerConfig at line 1 column 86"},
    {"active hours without end",
     fmt::format(R"({{{},"scheduler":{{"interval":{{"mode":"fixed","minutes":45}},"active_hours":{{"start":9}}}}}})",
                 pattern),
     "missing field `end` at line 1 column 154"},
    {"notification without type",
     fmt::format(
         R"({{{},"scheduler":{{"interval":{{"mode":"fixed","minutes":45}},"notification":{{"duration":30}}}}}})",
         pattern),
     "missing field `notification_type` at line 1 column 158"},
    {"unknown notification type",
     fmt::format(
         R"({{{},"scheduler":{{"interval":{{"mode":"fixed","minutes":45}},"notification":{{"notification_type":"Other","duration":30}}}}}})",
         pattern),
     "unknown variant `Other`, expected `BreathingPrompt` at line 1 column 171"},
    {"micro reminders without interval", file_with(R"("micro_reminders":{"enabled":false})"),
     "missing field `interval_minutes` at line 1 column 164"},
    {"negative micro rounds", file_with(R"("micro_reminders":{"interval_minutes":5,"rounds":-1})"),
     "invalid value: integer `-1`, expected u32 at line 1 column 180"},
    {"micro preset out of range", file_with(R"("micro_reminders":{"interval_minutes":5,"preset_id":2147483648})"),
     "invalid value: integer `2147483648`, expected i32 at line 1 column 191"},
    {"auto-pause null", file_with(R"("auto_pause":null)"),
     "invalid type: null, expected struct AutoPauseSettings at line 1 column 146"},
    {"launch at login as text", file_with(R"("launch_at_login":"yes")"),
     R"(invalid type: string "yes", expected a boolean at line 1 column 152)"},
    {"onboarding null", file_with(R"("completed_onboarding":null)"),
     "invalid type: null, expected a boolean at line 1 column 156"},
    {"unknown trigger", file_with(R"("shortcuts":{"Started":[]})"),
     "unknown variant `Started`, expected one of `BreathingStarted`, `BreathingEnded`, `MicroBreathStarted`, "
     "`MicroBreathEnded` at line 1 column 151"},
    {"shortcut without name", file_with(R"("shortcuts":{"BreathingStarted":[{}]})"),
     "missing field `name` at line 1 column 164"},
    {"shortcuts null", file_with(R"("shortcuts":null)"), "invalid type: null, expected a map at line 1 column 145"},
    {"pattern as a bare name", fmt::format(R"({{"pattern":"Static",{}}})", scheduler),
     "invalid type: unit variant, expected newtype variant at line 1 column 19"},
    {"unknown pattern", fmt::format(R"({{"pattern":{{"Fixed":{{}}}},{}}})", scheduler),
     "unknown variant `Fixed`, expected `Static` or `Playlist` at line 1 column 19"},
    {"pattern with two keys",
     fmt::format(R"({{"pattern":{{"Playlist":{{"playlist_id":1}},"Static":{{}}}},{}}})", scheduler),
     "invalid value: map, expected map with a single key at line 1 column 40"},
    {"pattern without countdown",
     fmt::format(R"({{"pattern":{{"Static":{{"preset_id":1,"rounds":8}}}},{}}})", scheduler),
     "missing field `countdown_seconds` at line 1 column 47"},
    {"fractional rounds",
     fmt::format(R"({{"pattern":{{"Static":{{"preset_id":1,"countdown_seconds":10,"rounds":8.0}}}},{}}})", scheduler),
     "invalid type: floating point `8.0`, expected u32 at line 1 column 71"},
    {"rounds out of range",
     fmt::format(R"({{"pattern":{{"Static":{{"preset_id":1,"countdown_seconds":10,"rounds":4294967296}}}},{}}})",
                 scheduler),
     "invalid value: integer `4294967296`, expected u32 at line 1 column 78"},
    {"visuals as a number", file_with(R"("visuals":5)"),
     "data did not match any variant of untagged enum VisualsSettingsVersioned at line 1 column 140"},
    {"visuals null", file_with(R"("visuals":null)"),
     "data did not match any variant of untagged enum VisualsSettingsVersioned at line 1 column 143"},
    {"visuals with a fullscreen number", file_with(R"("visuals":{"fullscreen":1})"),
     "data did not match any variant of untagged enum VisualsSettingsVersioned at line 1 column 155"},
    {"visuals with a field twice", file_with(R"("visuals":{"fullscreen":true,"fullscreen":true})"),
     "data did not match any variant of untagged enum VisualsSettingsVersioned at line 1 column 176", false},
    {"streak settings without criteria", file_with(R"("streak_settings":{"enabled":true})"),
     "missing field `criteria` at line 1 column 163"},
    {"streak settings null", file_with(R"("streak_settings":null)"),
     "invalid type: null, expected struct StreakSettings at line 1 column 151"},
    {"fractional session count",
     file_with(R"("streak_settings":{"criteria":{"min_completion":{"MinSessionCount":3.0},)"
               R"("break_days":{"DynamicSkipDays":{"allowed":2}}}})"),
     "invalid type: floating point `3.0`, expected u64 at line 1 column 199"},
    {"unknown goal",
     file_with(
         R"("streak_settings":{"criteria":{"min_completion":{"Rate":1},"break_days":{"DynamicSkipDays":{"allowed":2}}}})"),
     "unknown variant `Rate`, expected one of `CompletionRate`, `BreathCycles`, `MinSessionCount` at line 1 column "
     "184"},
    {"skip days without allowed",
     file_with(
         R"("streak_settings":{"criteria":{"min_completion":{"BreathCycles":3},"break_days":{"DynamicSkipDays":{}}}})"),
     "missing field `allowed` at line 1 column 230"},
    {"unknown break days",
     file_with(R"("streak_settings":{"criteria":{"min_completion":{"BreathCycles":3},"break_days":{"Weekly":{}}}})"),
     "unknown variant `Weekly`, expected `DynamicSkipDays` or `FixedRestDays` at line 1 column 218"},
    {"bad weekday",
     file_with(
         R"("streak_settings":{"criteria":{"min_completion":{"BreathCycles":3},"break_days":{"FixedRestDays":{"rest_days":["Mon","Tues"]}}}})"),
     "short or long weekday names expected at line 1 column 252"},
};

TEST_F(SettingsFile, EachFaultRejectsTheWholeFileWithTheReadersText) {
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    // All rows share one capture, and the check below compares the full list, so records of the
    // row before must go.
    capture_.clear();
    write_file(r.text);
    EXPECT_EQ(load_settings_file(data_dir()), Settings{});
    EXPECT_EQ(capture_.records(),
              (std::vector<Record>{{Level::error, std::string(target),
                                    fmt::format("failed to parse settings file {}, falling back to defaults: {}",
                                                file().string(), r.message)}}));
    // Where the flag is false, either parse would throw, as on the empty text, or the parsed value
    // has lost the fault: a nlohmann object holds one value per key, so a field given twice looks
    // normal.
    if (r.value_too) {
      const auto from_page = json::from_value<Settings>(nlohmann::json::parse(r.text));
      // Stops the test if the value was accepted, because error() below needs a failed result.
      ASSERT_FALSE(from_page);
      EXPECT_EQ(from_page.error().message, r.message.substr(0, r.message.rfind(" at line ")));
    }
    EXPECT_EQ(read_bytes(file()), r.text);  // a failed load leaves the file as it is
  }
}

// Bytes that are not valid UTF-8 count as a failure to read, not to parse, so the log has the
// other wording and no position.
TEST_F(SettingsFile, AFileThatCannotBeReadAsTextFallsBackWithTheReadError) {
  // Four ways to break UTF-8: 0x80 continues a character that never began, C0 AF spells a slash in
  // two bytes where one is required, ED A0 80 encodes a surrogate, and E2 82 lacks the third byte
  // its lead byte announces.
  const struct {
    std::string_view name;
    std::string_view bytes;
  } cases[] = {{"a stray continuation byte", "{\"x\":\"\x80\"}"},
               {"an overlong slash", "{\"x\":\"\xC0\xAF\"}"},
               {"a surrogate", "{\"x\":\"\xED\xA0\x80\"}"},
               {"cut inside a character", "{\"x\":\"\xE2\x82"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    capture_.clear();
    write_file(c.bytes);
    EXPECT_EQ(load_settings_file(data_dir()), Settings{});
    EXPECT_EQ(capture_.texts(target),
              (std::vector<std::string>{fmt::format("failed to read settings file {}, using defaults: {}",
                                                    file().string(), "stream did not contain valid UTF-8")}));
  }

  capture_.clear();
  // The name must be free before a directory can take it, because create_directories does not
  // replace a file.
  fs::remove(file());
  fs::create_directories(file());
  EXPECT_EQ(load_settings_file(data_dir()), Settings{});
  EXPECT_EQ(capture_.records(),
            (std::vector<Record>{
                {Level::error, std::string(target),
                 fmt::format("failed to read settings file {}, using defaults: Is a directory", file().string())}}));

  // A FIFO would block start-up until a writer came; it is refused at once instead.
  capture_.clear();
  // Removes the empty directory; mkfifo fails when the name already exists.
  fs::remove(file());
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
  EXPECT_EQ(load_settings_file(data_dir()), Settings{});
  EXPECT_EQ(capture_.texts(target),
            (std::vector<std::string>{
                fmt::format("failed to read settings file {}, using defaults: not a regular file", file().string())}));
}

// The limits apply to the record in memory. A completion rate is held between 0.05 and 1.0, so -3
// gives 0.05 and 1.7 gives 1.0 while 0.5 passes unchanged; session and cycle counts are raised to
// at least 1.
TEST_F(SettingsFile, TheStreakGoalIsClampedOnLoadWhileTheFileKeepsItsValue) {
  const struct {
    std::string_view goal;
    StreakMinCompletion loaded;
  } cases[] = {
      {R"({"CompletionRate":0.0})", CompletionRate{0.05}}, {R"({"CompletionRate":-3})", CompletionRate{0.05}},
      {R"({"CompletionRate":1.7})", CompletionRate{1.0}},  {R"({"CompletionRate":0.5})", CompletionRate{0.5}},
      {R"({"CompletionRate":1})", CompletionRate{1.0}},    {R"({"MinSessionCount":0})", MinSessionCount{1}},
      {R"({"MinSessionCount":7})", MinSessionCount{7}},    {R"({"BreathCycles":0})", BreathCycles{1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.goal);
    capture_.clear();
    // `allowed` is 0 and `enabled` is left out, so each case also shows that neither of these
    // makes the load fail.
    const std::string text = file_with(fmt::format(
        R"("streak_settings":{{"criteria":{{"min_completion":{},"break_days":{{"DynamicSkipDays":{{"allowed":0}}}}}}}})",
        c.goal));
    write_file(text);
    const Settings loaded = load_settings_file(data_dir());
    EXPECT_EQ(loaded.streak_settings.criteria.min_completion, c.loaded);
    // A streak record that omits the switch reads as having none, although the default record has
    // it set to true. The default applies when the whole streak record is absent, not to this
    // member alone.
    EXPECT_EQ(loaded.streak_settings.enabled, std::nullopt);
    EXPECT_TRUE(capture_.records().empty());  // a good load logs nothing
    EXPECT_EQ(read_bytes(file()), text);
  }
}

TEST_F(SettingsFile, KeysOutsideTheRecordAreGoneAfterTheNextSave) {
  // Unknown keys sit at several depths, and `minutes` comes before the `mode` tag that tells how
  // to read it; neither may stop the load. The visuals use the flat form with orb fields at the
  // top level.
  write_file(R"({"extra_top":1,"pattern":{"Static":{"preset_id":1,"countdown_seconds":10,"rounds":8,"extra_p":[]}},)"
             R"("scheduler":{"extra_s":{},"interval":{"extra_i":null,"minutes":45,"mode":"fixed"}},)"
             R"("visuals":{"orb_animation_mode":"default","orb_unevenness":12.5,"extra_v":true}})");
  const Settings loaded = load_settings_file(data_dir());
  // The flat form is turned into the nested one on load. The file names no fullscreen value, and
  // it becomes true.
  EXPECT_EQ(loaded.visuals, (VisualsSettings{true, FlatOrbVisualization{OrbAnimationMode::Default, 12.5}}));
  ASSERT_TRUE(save_settings_file(data_dir(), loaded).has_value());
  const std::string saved = read_bytes(file());
  // Each unknown key begins with "extra", so a single search covers them all.
  EXPECT_EQ(saved.find("extra"), std::string::npos) << saved;
  EXPECT_EQ(saved, json::to_string_pretty(loaded));
}

TEST_F(SettingsFile, NullsOfOptionalFieldsReadAsNoneAndAreWrittenAsNull) {
  write_file(fmt::format(
      R"({{{},"scheduler":{{"interval":{{"mode":"fixed","minutes":45}},"active_hours":null,"notification":null}},)"
      R"("micro_reminders":{{"interval_minutes":15,"preset_id":null}}}})",
      pattern));
  const Settings loaded = load_settings_file(data_dir());
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(capture_.records().empty()) << capture_.texts().front();
  // Members that are absent altogether, such as the micro rounds and the visuals, take their
  // defaults just as the nulls read as none.
  EXPECT_EQ(loaded, Settings{});
  ASSERT_TRUE(save_settings_file(data_dir(), loaded).has_value());
  EXPECT_EQ(read_bytes(file()), default_file);
}

TEST_F(SettingsFile, SavingRecreatesADeletedDataDirectory) {
  ASSERT_TRUE(save_settings_file(data_dir(), Settings{}).has_value());
  // Removes the parent as well, so the second save has to make more than one level of folders.
  fs::remove_all(root_.path());
  ASSERT_TRUE(save_settings_file(data_dir(), Settings{}).has_value());
  EXPECT_EQ(read_bytes(file()), default_file);
}

TEST_F(SettingsFile, AFolderThatCannotBeMadeFailsTheSave) {
  fs::create_directories(root_.path());
  // A regular file takes the data folder's name, which makes creating the folder impossible.
  std::ofstream(dir()) << "a file where the folder should be";
  const auto saved = save_settings_file(data_dir(), Settings{});
  ASSERT_FALSE(saved.has_value());
  // The caller gets the bare system text; the path is added in the log record.
  EXPECT_EQ(saved.error(), "Not a directory");
  EXPECT_EQ(capture_.records(),
            (std::vector<Record>{{Level::error, std::string(target),
                                  fmt::format("failed to create settings dir {}: Not a directory", dir().string())}}));
}

TEST_F(SettingsFile, AFileThatCannotBeReplacedFailsTheSaveAndLeavesNothingBehind) {
  // A directory stands where the file should go. The folder around it is fine, so this failure
  // comes from writing, unlike the one in the test above.
  fs::create_directories(file());
  const auto saved = save_settings_file(data_dir(), Settings{});
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), "Is a directory");
  EXPECT_EQ(capture_.records(),
            (std::vector<Record>{{Level::error, std::string(target),
                                  fmt::format("failed to write settings file {}: Is a directory", file().string())}}));
  // The one name left is that directory. A temporary file or a backup copy would add a second.
  EXPECT_EQ(names_in_dir(), (std::vector<std::string>{"settings.json"}));
}

TEST_F(SettingsFile, ASettingsFileKeptAsALinkStaysALink) {
  // Two levels up from the file is the temporary root, outside the data folder, so names_in_dir
  // does not list it.
  const auto kept = file().parent_path().parent_path() / "dotfiles-settings.json";
  write_file(file_with());
  fs::rename(file(), kept);
  fs::create_symlink(kept, file());
  ASSERT_TRUE(save_settings_file(data_dir(), Settings{}).has_value());
  // Renaming a new file over this path would replace the link itself and cut it off from its
  // target, so the save has to write to where the link leads.
  EXPECT_TRUE(fs::is_symlink(file()));
  EXPECT_EQ(load_settings_file(data_dir()), Settings{});
  EXPECT_EQ(names_in_dir(), (std::vector<std::string>{"settings.json"}));
  fs::remove(kept);
}

TEST_F(SettingsFile, ReplacingTheFileKeepsItsPermissions) {
  write_file(file_with());
  // Narrower than the mode a new file usually gets, such as 0644, so a replacement created with
  // default permissions would show.
  fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(save_settings_file(data_dir(), Settings{}).has_value());
  EXPECT_EQ(fs::status(file()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(SettingsFile, AnUnreadableFileIsKeptAsACopyBeforeItIsReplaced) {
  // Three kinds of damage: JSON that breaks off, bytes that are not UTF-8, and well-formed JSON
  // without the required fields. Each of them makes the save keep a copy, so the test is whether
  // the file would load, not just whether it is JSON.
  const std::string_view damaged[] = {R"({"pattern":)", "{\"x\":\"\xFF\"}", "{}"};
  for (const std::string_view old : damaged) {
    SCOPED_TRACE(old);
    capture_.clear();
    // Overwrites the good file that the round before saved. The backup of that round is still
    // there, so the next save meets an existing copy.
    write_file(old);
    ASSERT_TRUE(save_settings_file(data_dir(), Settings{}).has_value());
    EXPECT_EQ(read_bytes(backup()), old);  // an older copy is replaced
    EXPECT_EQ(read_bytes(file()), default_file);
    // The warning comes before the save record. The copy has to exist before the new file takes
    // the place of the only other one.
    EXPECT_EQ(capture_.records(),
              (std::vector<Record>{
                  {Level::warn, std::string(target),
                   fmt::format("settings file {} unreadable, kept a copy at {}", file().string(), backup().string())},
                  {Level::info, std::string(target), fmt::format("settings saved to {}", file().string())}}));
  }
}

TEST_F(SettingsFile, AGoodFileMakesNoCopy) {
  // The old record differs from the one being saved, so the file does change; a copy depends on
  // whether the old file can be read, not on whether its content is lost.
  write_file(file_with(R"("completed_onboarding":true)"));
  ASSERT_TRUE(save_settings_file(data_dir(), Settings{}).has_value());
  EXPECT_FALSE(fs::exists(backup()));
  EXPECT_EQ(capture_.texts(target), (std::vector<std::string>{fmt::format("settings saved to {}", file().string())}));
}

TEST_F(SettingsFile, AFailedCopyIsLoggedAndTheSaveGoesOn) {
  write_file("not json");
  // A directory with something in it holds the backup's name, so no file can be put there.
  fs::create_directories(backup() / "in the way");
  // Keeping a copy is best effort: when it fails, the new settings are still written and the save
  // reports success.
  ASSERT_TRUE(save_settings_file(data_dir(), Settings{}).has_value());
  EXPECT_EQ(read_bytes(file()), default_file);
  const auto records = capture_.records();
  // Stops here if the count is wrong, since the checks below index both records.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].level, Level::error);
  // Compares just the beginning, leaving open the reason that follows the colon.
  EXPECT_TRUE(records[0].text.starts_with(fmt::format("failed to keep a copy of {}: ", file().string())))
      << records[0].text;
  EXPECT_EQ(records[1].text, fmt::format("settings saved to {}", file().string()));
}

}  // namespace
}  // namespace tolvi::settings
