/*
 * Pins the JSON text of Settings in both directions: what is written, which inputs are accepted,
 * and what a missing, null, repeated or older-style key turns into. Many inputs are built by
 * with(), which adds members to the smallest accepted record, and go through read(), which reports
 * a parse failure and still hands back a value to compare. Expected values start from a default
 * Settings and change only what the input should change, so the defaults are checked too. The
 * locale test switches process-wide state and has to set it back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "settings/json.hpp"
#include "tests/support/temp_dir.hpp"

namespace tolvi::settings {
namespace {

using testing::TempDir;

// The minimal record: the two required fields.
constexpr std::string_view required_only =
    R"({"pattern":{"Static":{"preset_id":1,"countdown_seconds":10.0,"rounds":8}},)"
    R"("scheduler":{"interval":{"mode":"fixed","minutes":45}}})";

// Splices members in before the closing brace: the last character of required_only is dropped,
// then a comma, the members and a new brace follow. members must hold at least one key, since an
// empty string would leave a trailing comma, which is not JSON.
std::string with(std::string_view members) {
  std::string text(required_only);
  text.pop_back();
  return text + "," + std::string(members) + "}";
}

Settings read(std::string_view text) {
  auto settings = json::from_str<Settings>(text);
  // The streamed message is evaluated only when the expectation fails, so error() is not called on
  // a good result.
  EXPECT_TRUE(settings) << text << ": " << settings.error().message;
  // After a failed parse the caller gets the defaults. A case that expects the defaults then still
  // compares equal, and only the expectation above marks it as failed.
  return settings.value_or(Settings{});
}

TEST(SettingsJson, CompactFormHasTheFileKeysInTheirOrderWithoutWhitespace) {
  const std::string compact = json::to_string(Settings{});
  // Raw text is compared, so key order and number form count: 10.0 keeps its fraction, unset
  // optionals are written as null and an empty shortcut map as {}.
  EXPECT_EQ(compact,
            R"({"pattern":{"Static":{"preset_id":1,"countdown_seconds":10.0,"rounds":8}},)"
            R"("scheduler":{"interval":{"mode":"fixed","minutes":45},"active_hours":null,"notification":null},)"
            R"("micro_reminders":{"enabled":true,"interval_minutes":15,"rounds":4,"preset_id":null},)"
            R"("auto_pause":{"enabled":true},)"
            R"("visuals":{"fullscreen":true,"visualization":{"Orb3DVisualization":{}}},)"
            R"("launch_at_login":true,"completed_onboarding":false,"shortcuts":{},)"
            R"("streak_settings":{"enabled":true,"criteria":{"min_completion":{"MinSessionCount":3},)"
            R"("break_days":{"DynamicSkipDays":{"allowed":2}}}}})");
  // The same value as the indented form, key for key in the same order.
  EXPECT_EQ(json::Value::parse(compact), json::Value::parse(json::to_string_pretty(Settings{})));
}

TEST(SettingsJson, MissingOptionalKeysTakeTheDefaults) {
  EXPECT_EQ(read(required_only), Settings{});
  // Sub-records may be incomplete as well: enabled, rounds and preset_id are filled in one by one,
  // not only when the whole record is missing.
  EXPECT_EQ(read(with(R"("micro_reminders":{"interval_minutes":15},"auto_pause":{})")), Settings{});
}

TEST(SettingsJson, ReadsEachAcceptedShape) {
  const struct {
    std::string_view name;
    std::string input;
    Settings expected;
  } cases[] = {
      {"nulls are none", with(R"("micro_reminders":{"interval_minutes":5,"preset_id":null})"),
       [] {
         Settings s;
         s.micro_reminders.interval_minutes = 5;
         return s;
       }()},
      {"optional sub-records",
       R"({"scheduler":{"notification":{"duration":30,"notification_type":"BreathingPrompt"},"active_hours":)"
       R"({"end":18,"start":9},"interval":{"max_minutes":10,"min_minutes":60,"mode":"random"}},)"
       R"("pattern":{"Playlist":{"playlist_id":-4}}})",
       [] {
         Settings s;
         s.pattern = BreathingPatternConfigPlaylist{-4};
         // No bound between the two fields.
         s.scheduler = {Random{60, 10}, ActiveHours{9, 18}, Notification{NotificationType::BreathingPrompt, 30}};
         return s;
       }()},
      {"integers where floats go, and the widest integers",
       R"({"pattern":{"Static":{"preset_id":-2147483648,"countdown_seconds":10,"rounds":4294967295}},)"
       R"("scheduler":{"interval":{"mode":"fixed","minutes":18446744073709551615}}})",
       [] {
         Settings s;
         // The limits are those of 32 bits, signed and unsigned. 2147483648 does not fit a 32-bit
         // int, so the minimum is spelled as a subtraction that stays within int.
         s.pattern = BreathingPatternConfigStatic{-2147483647 - 1, 10.0, 4294967295u};
         s.scheduler.interval = Fixed{18446744073709551615u};
         return s;
       }()},
      {"a trigger named twice keeps the later list",
       with(R"("shortcuts":{"BreathingEnded":[{"name":"a"}],"MicroBreathStarted":[],)"
            R"("BreathingEnded":[{"name":"b","x":1},{"name":"c"}]})"),
       [] {
         Settings s;
         // The second BreathingEnded list replaces the first instead of extending it, so "a" is
         // gone. A trigger with an empty list stays in the map as an entry.
         s.shortcuts = {{ShortcutTrigger::BreathingEnded, {{"b"}, {"c"}}}, {ShortcutTrigger::MicroBreathStarted, {}}};
         return s;
       }()},
      {"streak enabled absent is unset",
       with(R"("streak_settings":{"criteria":{"min_completion":{"CompletionRate":1},)"
            R"("break_days":{"FixedRestDays":{"rest_days":[]}}}})"),
       [] {
         Settings s;
         // Absent differs by level: without streak_settings at all, enabled is true as in the
         // defaults, but a streak_settings record that lacks the key leaves it unset.
         s.streak_settings = {std::nullopt, {CompletionRate{1.0}, FixedRestDays{}}};
         return s;
       }()},
      {"streak enabled null is unset",
       with(R"("streak_settings":{"enabled":null,"criteria":{"min_completion":{"BreathCycles":0},)"
            R"("break_days":{"DynamicSkipDays":{"allowed":9}}}})"),
       [] {
         Settings s;
         s.streak_settings = {std::nullopt, {BreathCycles{0}, DynamicSkipDays{9}}};
         return s;
       }()},
      {"a 3D orb ignores the keys it holds",
       with(R"("visuals":{"visualization":{"Orb3DVisualization":{"size":3}},"fullscreen":false})"),
       [] {
         Settings s;
         // The default visualization is already the 3D orb, so fullscreen is the only difference
         // left.
         s.visuals.fullscreen = false;
         return s;
       }()},
      {"keys outside the records are skipped",
       R"({"x":[{"y":null}],"pattern":{"Static":{"rounds":8,"z":1,"countdown_seconds":10.0,"preset_id":1}},)"
       R"("scheduler":{"x":1,"interval":{"minutes":45,"extra":"e","mode":"fixed"}},"auto_pause":{"x":0}})",
       Settings{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read(c.input), c.expected);
  }
}

TEST(SettingsJson, OlderVisualsBecomeAFlatOrbAndAreWrittenInTheCurrentForm) {
  using enum OrbAnimationMode;
  // In the flat older form the lower-case "default" selects Default, while "Default", "flat" and a
  // missing mode all give Uneven; a missing unevenness gives 20.0. The nested current form spells
  // the mode "Default". A visualization given as a bare string does not match the current form and
  // is read as the older one.
  const struct {
    std::string_view visuals;
    VisualsSettings expected;
  } cases[] = {
      {R"({"fullscreen":false,"orb_animation_mode":"default","orb_unevenness":12.5})",
       {false, FlatOrbVisualization{Default, 12.5}}},
      {R"({"orb_animation_mode":"Default"})", {true, FlatOrbVisualization{Uneven, 20.0}}},
      {R"({"orb_animation_mode":"flat","orb_unevenness":3})", {true, FlatOrbVisualization{Uneven, 3.0}}},
      {R"({})", {true, FlatOrbVisualization{Uneven, 20.0}}},
      {R"({"fullscreen":false,"visualization":"Orb3DVisualization"})", {false, FlatOrbVisualization{Uneven, 20.0}}},
      // Without "fullscreen" the current form does not match, and the visualization is lost.
      {R"({"visualization":{"Orb3DVisualization":{}}})", {true, FlatOrbVisualization{Uneven, 20.0}}},
      {R"({"fullscreen":false,"visualization":{"FlatOrbVisualization":{"orb_unevenness":4,"orb_animation_mode":"Default"}}})",
       {false, FlatOrbVisualization{Default, 4.0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.visuals);
    const Settings settings = read(with(std::string(R"("visuals":)") + std::string(c.visuals)));
    EXPECT_EQ(settings.visuals, c.expected);
    // Equal values must also be written alike, whichever form they were read from.
    EXPECT_EQ(json::to_string(settings.visuals), json::to_string(c.expected));
  }
  // The loop compares the writer only with itself, so the literal text of a flat orb is fixed
  // here.
  const VisualsSettings flat{false, FlatOrbVisualization{Default, 12.5}};
  EXPECT_EQ(
      json::to_string(flat),
      R"({"fullscreen":false,"visualization":{"FlatOrbVisualization":{"orb_animation_mode":"Default","orb_unevenness":12.5}}})");
}

TEST(SettingsJson, WeekdaysReadInShortOrLongFormAndWriteShort) {
  const struct {
    std::string_view text;
    Weekday day;
  } accepted[] = {{"Mon", Weekday::Mon},    {"mon", Weekday::Mon},     {"MONDAY", Weekday::Mon},
                  {"monDAY", Weekday::Mon}, {"tuesday", Weekday::Tue}, {"Wednesday", Weekday::Wed},
                  {"THU", Weekday::Thu},    {"Friday", Weekday::Fri},  {"saturday", Weekday::Sat},
                  {"sUn", Weekday::Sun}};
  for (const auto& c : accepted) {
    EXPECT_EQ(json::from_str<Weekday>(fmt::format(R"("{}")", c.text)), c.day) << c.text;
  }
  for (std::string_view text : {"Tues", "Thurs", "Mo", "Mondays", " Mon", "", "Sunday "}) {
    const auto day = json::from_str<Weekday>(fmt::format(R"("{}")", text));
    // Stops the test on an accepted name, because error() below needs a failed result.
    ASSERT_FALSE(day) << text;
    // The column is that of the closing quote, counted from 1: "Tues" has four letters after the
    // opening quote, so its closing quote is at 4 + 2 = 6. The empty name gives 2.
    EXPECT_EQ(day.error().message,
              fmt::format("short or long weekday names expected at line 1 column {}", text.size() + 2));
  }
  // Sunday appears twice and the days are out of order on purpose: the list is written and read
  // back as it stands, neither sorted nor freed of duplicates.
  const FixedRestDays days{
      {Weekday::Sun, Weekday::Mon, Weekday::Sun, Weekday::Tue, Weekday::Wed, Weekday::Thu, Weekday::Fri, Weekday::Sat}};
  EXPECT_EQ(json::to_string(days), R"({"rest_days":["Sun","Mon","Sun","Tue","Wed","Thu","Fri","Sat"]})");
  EXPECT_EQ(json::from_str<FixedRestDays>(json::to_string(days)), days);
}

// Turkish folds "I" to a dotless i, which a byte-wise lower-casing of the C library cannot give, so
// there "FRIDAY" would name no day. The locale is built for the test where Debian's locale sources are.
TEST(SettingsJson, WeekdaysFoldAsciiLettersWhateverTheLocale) {
  TempDir locales;
  const auto built = locales.path() / "tr_TR.UTF-8";
  const std::string make = "localedef -i tr_TR -f UTF-8 '" + built.string() + "' >/dev/null 2>&1";
  // A failing localedef skips the test instead of failing it, since the machine may lack the
  // locale sources.
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "no tr_TR locale sources here (Debian's locales package)";
  ::setenv("LOCPATH", locales.path().c_str(), 1);
  // LOCPATH makes glibc look in the temporary directory. It is needed only during this call and is
  // removed before the assertion, which may leave the test early.
  const bool turkish = std::setlocale(LC_CTYPE, "tr_TR.UTF-8") != nullptr;
  ::unsetenv("LOCPATH");
  ASSERT_TRUE(turkish);
  for (std::string_view text : {"FRIDAY", "FRI", "Fri", "friday", "MONDAY", "THURSDAY"}) {
    // A non-fatal check, so that a failure still reaches the line that restores the locale.
    EXPECT_TRUE(json::from_str<Weekday>(fmt::format(R"("{}")", text)).has_value()) << text;
  }
  EXPECT_EQ(json::from_str<Weekday>(R"("FRIDAY")"), Weekday::Fri);
  // In a raw string the escape reaches the JSON parser, which decodes it to a dotted capital I.
  // Turkish rules lower-case that to a plain i, so folding by locale could take the word for
  // "friday".
  EXPECT_FALSE(json::from_str<Weekday>(R"("FR\u0130DAY")").has_value()) << "only ASCII letters are folded";
  // The locale belongs to the whole process, so later tests would run under Turkish rules without
  // this.
  std::setlocale(LC_CTYPE, "C");
}

TEST(SettingsJson, APagesParsedValueReadsBackTheRecordItWasWrittenFrom) {
  Settings s;
  s.pattern = BreathingPatternConfigStatic{-3, 4.25, 2};
  s.scheduler = {Random{5, 9}, ActiveHours{22, 6}, std::nullopt};
  s.micro_reminders.preset_id = 12;
  s.visuals = {true, FlatOrbVisualization{OrbAnimationMode::Default, 7.0}};
  s.shortcuts = {{ShortcutTrigger::MicroBreathStarted, {{"x"}}}};
  s.streak_settings = {false, {BreathCycles{40}, FixedRestDays{{Weekday::Wed}}}};
  EXPECT_EQ(json::from_value<Settings>(json::to_value(s)), s);
  // nlohmann::json keeps object keys sorted, so the reader must not rely on the written order: for
  // Random, "mode" now comes after both bounds.
  EXPECT_EQ(json::from_value<Settings>(nlohmann::json::parse(json::to_string(s))), s);
}

TEST(SettingsJson, UnsetStreakEnabledIsWrittenAsNull) {
  Settings settings;
  settings.streak_settings.enabled.reset();
  // The unset flag is written as an explicit null instead of being left out; the null case above
  // shows that this reads back as unset.
  const std::string text = json::to_string(settings.streak_settings);
  EXPECT_EQ(
      text,
      R"({"enabled":null,"criteria":{"min_completion":{"MinSessionCount":3},"break_days":{"DynamicSkipDays":{"allowed":2}}}})");
}

}  // namespace
}  // namespace tolvi::settings
