/*
 * Pins how JSON becomes typed values and, above all, the exact wording and position of each
 * refusal. The same types are read by two routes, json::from_str on text and json::from_value on
 * an already parsed value, and both must word a fault alike except that only text has a position.
 * Tables of inputs and messages cover type faults and syntax faults; further tests cover defaults,
 * fallbacks, limits and damaged input. The record types come from sample_types.hpp, apart from one
 * defined at the end to test defaulted optionals.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "platform/json/json.hpp"
#include "sample_types.hpp"

namespace tolvi::json_test {
namespace {

// Reads text as T and reduces the result to one string, with "accepted" for success, so a table
// can compare outcomes of different types and an unexpected success shows up as a plain mismatch.
template <class T>
std::string text_error(std::string_view text) {
  auto read = json::from_str<T>(text);
  return read ? "accepted" : read.error().message;
}

// The same for an already parsed value. The input has to be well-formed here, since
// nlohmann::json::parse throws on a syntax error before the reader under test is reached.
template <class T>
std::string value_error(std::string_view text) {
  auto read = json::from_value<T>(nlohmann::json::parse(text));
  return read ? "accepted" : read.error().message;
}

// One refused input. The target type is hidden behind function pointers, which lets cases for
// different types share a single array.
struct Refusal {
  std::string_view input;
  std::string (*text)(std::string_view);
  std::string (*value)(std::string_view);  // null where the parsed value cannot show the fault
  std::string_view message;                // as the text reader words it
};

// Fills both pointers from T. Pass false for value_too when parsing loses the fault: a repeated
// key such as "rounds" is merged into one by the parser, so the value reader sees nothing to
// refuse.
template <class T>
constexpr Refusal refused(std::string_view input, std::string_view message, bool value_too = true) {
  return {input, &text_error<T>, value_too ? &value_error<T> : nullptr, message};
}

// One case a line: the input, what it is read as, and the text reader's message. The reader of a
// parsed value must give the same message without the position.
const Refusal refusals[] = {
    // absent and repeated fields
    refused<Pattern>(R"({"Static":{"preset_id":1,"rounds":8}})",
                     "missing field `countdown_seconds` at line 1 column 36"),
    refused<Pattern>(R"({"Static":{"rounds":8,"rounds":8}})", "duplicate field `rounds` at line 1 column 30", false),
    refused<Settings>(R"({"scheduler":{"interval":{"mode":"fixed","minutes":1}}})",
                      "missing field `pattern` at line 1 column 55"),
    // variant names
    refused<Pattern>(R"({"Fixed":{}})", "unknown variant `Fixed`, expected `Static` or `Playlist` at line 1 column 8"),
    refused<MinCompletion>(
        R"({"Rate":1})",
        "unknown variant `Rate`, expected one of `CompletionRate`, `BreathCycles`, `MinSessionCount` "
        "at line 1 column 7"),
    refused<NotificationType>(R"("Other")", "unknown variant `Other`, expected `BreathingPrompt` at line 1 column 7"),
    refused<Nothing>(R"("A")", "unknown variant `A`, there are no variants at line 1 column 3"),
    refused<Pattern>(R"("static")", "unknown variant `static`, expected `Static` or `Playlist` at line 1 column 8"),
    refused<Shortcuts>(R"({"breathingStarted":[]})",
                       "unknown variant `breathingStarted`, expected one of `BreathingStarted`, `BreathingEnded`, "
                       "`MicroBreathStarted`, `MicroBreathEnded` at line 1 column 19"),
    // the shape of an enum
    refused<Pattern>(R"("Static")", "invalid type: unit variant, expected newtype variant at line 1 column 8"),
    refused<NotificationAction>(R"("Snooze")",
                                "invalid type: unit variant, expected newtype variant at line 1 column 8"),
    refused<NotificationAction>(R"({"Skip":5})", "invalid type: integer `5`, expected unit at line 1 column 9"),
    refused<Pattern>(R"({"Playlist":{"playlist_id":4},"Static":{}})",
                     "invalid value: map, expected map with a single key at line 1 column 29"),
    refused<Pattern>(R"({})", "invalid value: map, expected map with a single key at line 1 column 2"),
    refused<Pattern>("null", "invalid type: null, expected string or map at line 1 column 4"),
    refused<Pattern>(R"({"Static":[1,10.0,8]})",
                     "invalid type: sequence, expected struct BreathingPatternConfigStatic at line 1 column 10"),
    refused<IntervalMode>("5",
                          "invalid type: integer `5`, expected internally tagged enum IntervalMode at line 1 column 1"),
    // wrong kinds
    refused<MicroReminders>(R"({"interval_minutes":5,"enabled":1})",
                            "invalid type: integer `1`, expected a boolean at line 1 column 33"),
    refused<Shortcut>(R"({"name":5})", "invalid type: integer `5`, expected a string at line 1 column 9"),
    refused<ActiveHours>(R"({"start":"8","end":9})", R"(invalid type: string "8", expected u32 at line 1 column 12)"),
    refused<ActiveHours>(R"({"start":"a\"b\n"})", R"(invalid type: string "a\"b\n", expected u32 at line 1 column 17)"),
    refused<PatternStatic>(R"({"countdown_seconds":true})",
                           "invalid type: boolean `true`, expected f64 at line 1 column 25"),
    refused<FixedRestDays>(R"({"rest_days":{}})", "invalid type: map, expected a sequence at line 1 column 13"),
    refused<Shortcuts>("[]", "invalid type: sequence, expected a map at line 1 column 0"),
    refused<FixedRestDays>(R"({"rest_days":[3]})", "invalid type: integer `3`, expected Weekday at line 1 column 15"),
    refused<FixedRestDays>(R"({"rest_days":["Mon","Tues"]})",
                           "short or long weekday names expected at line 1 column 26"),
    // null where no none is allowed (a defaulted field may be absent, not null)
    refused<ActiveHours>("null", "invalid type: null, expected struct ActiveHours at line 1 column 4"),
    refused<Settings>(R"({"micro_reminders":null})",
                      "invalid type: null, expected struct MicroRemindersSettings at line 1 column 23"),
    refused<Shortcut>(R"({"name":null})", "invalid type: null, expected a string at line 1 column 12"),
    // integers: width, sign, fraction, exponent
    refused<ActiveHours>(R"({"start":4294967296})",
                         "invalid value: integer `4294967296`, expected u32 at line 1 column 19"),
    refused<ActiveHours>(R"({"start":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 11"),
    refused<ActiveHours>(R"({"start":8.0})", "invalid type: floating point `8.0`, expected u32 at line 1 column 12"),
    refused<ActiveHours>(R"({"start":8e0})", "invalid type: floating point `8.0`, expected u32 at line 1 column 12"),
    refused<ActiveHours>(R"({"start":1.5})", "invalid type: floating point `1.5`, expected u32 at line 1 column 12"),
    refused<ActiveHours>(R"({"start":1e20})", "invalid type: floating point `1e20`, expected u32 at line 1 column 13"),
    refused<PatternStatic>(R"({"preset_id":2147483648})",
                           "invalid value: integer `2147483648`, expected i32 at line 1 column 23"),
    refused<PatternStatic>(R"({"preset_id":-2147483649})",
                           "invalid value: integer `-2147483649`, expected i32 at line 1 column 24"),
    refused<MinCompletion>(R"({"MinSessionCount":3.0})",
                           "invalid type: floating point `3.0`, expected u64 at line 1 column 22"),
    // internally tagged: the tag's own faults where they stand, the variant's at the closing brace
    refused<IntervalMode>(R"({"minutes":5})", "missing field `mode` at line 1 column 13"),
    refused<IntervalMode>(R"({"mode":"Fixed","minutes":5})",
                          "unknown variant `Fixed`, expected `fixed` or `random` at line 1 column 15"),
    refused<IntervalMode>(R"({"mode":"fixed","mode":"fixed"})", "duplicate field `mode` at line 1 column 22", false),
    refused<IntervalMode>(R"({"mode":1})", "invalid type: integer `1`, expected variant identifier at line 1 column 9"),
    refused<IntervalMode>(R"({"mode":"random","min_minutes":10})", "missing field `max_minutes` at line 1 column 34"),
    refused<IntervalMode>(R"({"mode":"fixed","minutes":-5})",
                          "invalid value: integer `-5`, expected u64 at line 1 column 29"),
    refused<IntervalMode>(R"({"mode":"fixed","minutes":18446744073709551616})",
                          "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 47"),
    // a reader of its own that tries two shapes
    refused<Visuals>("5",
                     "data did not match any variant of untagged enum VisualsSettingsVersioned at line 1 column 1"),
    refused<Visuals>(R"({"fullscreen":1})",
                     "data did not match any variant of untagged enum VisualsSettingsVersioned at line 1 column 16"),
};

// Columns count from 1 and name the last byte read. In {"start":-1} the number ends at column 11,
// which is where its fault stands. A wrong object or array is reported before its opening bracket
// is taken, so [] read as a map gives column 0. A missing field is noticed at the closing brace.
// An integer beyond 64 bits turns into a floating point number, which changes both the kind and
// the digits in the message.
TEST(JsonRead, RefusesWithTheReadersTexts) {
  for (const Refusal& r : refusals) {
    // Adds the input to any failure below, as the messages alone do not say which case it was.
    SCOPED_TRACE(r.input);
    EXPECT_EQ(r.text(r.input), r.message);
    // Null marks a case whose fault does not survive parsing.
    if (r.value != nullptr) {
      const std::string_view without_position = r.message.substr(0, r.message.rfind(" at line "));
      EXPECT_EQ(r.value(r.input), without_position);
    }
  }
}

TEST(JsonRead, RefusesBadTextWithItsPosition) {
  const struct {
    std::string_view input;
    std::string_view message;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {" \n ", "EOF while parsing a value at line 2 column 1"},
      {"x", "expected value at line 1 column 1"},
      {"\f{}", "expected value at line 1 column 1"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"{}{}", "trailing characters at line 1 column 3"},
      {"{}\n\n  ]", "trailing characters at line 3 column 3"},
      {R"({"BreathingStarted":[],})", "trailing comma at line 1 column 24"},
      {R"({"BreathingStarted" [])", "expected `:` at line 1 column 21"},
      {R"({"BreathingStarted":[] "x")", "expected `,` or `}` at line 1 column 26"},
      {R"({"BreathingStarted":[)", "EOF while parsing a value at line 1 column 21"},
      {R"({"BreathingStarted":[])", "EOF while parsing an object at line 1 column 22"},
      {R"({"Breathing)", "EOF while parsing a string at line 1 column 11"},
      {"{\"a\nb\":[]}", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {R"({1:[]})", "key must be a string at line 1 column 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // Shortcuts is a map with fixed keys, so most inputs use a valid key to make sure the syntax
    // is the only thing wrong.
    EXPECT_EQ(text_error<Shortcuts>(c.input), c.message);
  }
  // A comma before a closing bracket has a message of its own, placed at the bracket: column 4
  // here.
  EXPECT_EQ(text_error<std::vector<int>>("[1,]"), "trailing comma at line 1 column 4");
  EXPECT_EQ(text_error<std::vector<int>>("[1 2]"), "expected `,` or `]` at line 1 column 4");
  EXPECT_EQ(text_error<std::vector<int>>("[1"), "EOF while parsing a list at line 1 column 2");
  // Well-formed, but too large for a double. It is refused and not turned into infinity.
  EXPECT_EQ(text_error<double>("1e400"), "number out of range at line 1 column 5");
  // A number may not continue after a leading zero, so 0 is a complete value and the 1 behind it
  // is trailing text at column 2.
  EXPECT_EQ(text_error<std::uint32_t>("01"), "trailing characters at line 1 column 2");
  // Space, tab, carriage return and line feed may surround the value.
  EXPECT_EQ(text_error<std::uint32_t>(" 7 \t\r\n"), "accepted");
}

// The texts of the syntax errors are part of what pages and log lines show: each kind once, at the
// position the reader gives.
TEST(JsonRead, NamesEachKindOfSyntaxError) {
  // A few positions follow from how far the reader must look. A lone low surrogate is refused at
  // its last hex digit, column 7, but a high one only at the next character, column 8, because its
  // partner could still follow. After a complete value, an unfinished string is reported as such,
  // while one with a bad escape counts as trailing characters at its opening quote.
  const struct {
    std::string_view input;
    std::string_view message;
  } cases[] = {
      {"{", "EOF while parsing an object at line 1 column 1"},
      {R"({"a")", "EOF while parsing an object at line 1 column 4"},
      {R"({"a":)", "EOF while parsing a value at line 1 column 5"},
      {R"({"a":1,)", "EOF while parsing an object at line 1 column 7"},
      {"[", "EOF while parsing a value at line 1 column 1"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {R"("abc)", "EOF while parsing a string at line 1 column 4"},
      {R"("\)", "invalid escape at line 1 column 2"},
      {"tru", "expected value at line 1 column 3"},
      {"nul ", "expected value at line 1 column 4"},
      {"-", "invalid number at line 1 column 1"},
      {"1.", "invalid number at line 1 column 2"},
      {"-x", "invalid number at line 1 column 2"},
      {R"("\x")", "invalid escape at line 1 column 3"},
      {R"("\u12G4")", "invalid escape at line 1 column 6"},
      {R"("\uD800")", "invalid unicode code point at line 1 column 8"},
      {R"("\uD800\u0041")", "invalid unicode code point at line 1 column 13"},
      {R"("\uDC00")", "invalid unicode code point at line 1 column 7"},
      {"\"\xFF\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xC3(\"", "invalid unicode code point at line 1 column 3"},
      {"\"\t\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {"{,}", "key must be a string at line 1 column 2"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 10"},
      {R"({"a":]})", "expected value at line 1 column 6"},
      {"[,1]", "expected value at line 1 column 2"},
      {"[1,,]", "expected value at line 1 column 4"},
      {"[]]", "trailing characters at line 1 column 3"},
      {"[] x", "trailing characters at line 1 column 4"},
      {"[] \"open", "EOF while parsing a string at line 1 column 8"},
      {"[] \"\\x\"", "trailing characters at line 1 column 4"},
      {"[1 ,]", "trailing comma at line 1 column 5"},
      {R"({"a":1,})", "trailing comma at line 1 column 8"},
      {"{\"a\":1,\n}", "trailing comma at line 2 column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // Most of these inputs would not fit Shortcuts either: "a" is no valid key and an array is no
    // map. The syntax message must win over the type message, even when the syntax fault comes
    // later, as in [] x.
    EXPECT_EQ(text_error<Shortcuts>(c.input), c.message);
  }
}

// The limit keeps nested input from using up the stack. 128 open brackets are allowed and the
// 129th is refused, hence the column.
TEST(JsonRead, RefusesNestingTooDeepForTheStack) {
  // An array inside an array is also a type fault for a list of integers, yet the depth is what
  // must be reported.
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  EXPECT_EQ(text_error<std::vector<int>>(deep), "recursion limit exceeded at line 1 column 129");
  // The value reader has to enforce the limit itself, because the parser that built the value
  // accepted all 200 levels.
  EXPECT_EQ(value_error<std::vector<int>>(deep), "recursion limit exceeded");
  const std::string fine = std::string(100, '[') + std::string(100, ']');
  // Uses json::Value, which takes any shape, so the depth is the only thing that could be refused.
  EXPECT_EQ(text_error<json::Value>(fine), "accepted");
}

TEST(JsonRead, CountsLinesAndColumnsOfIndentedText) {
  const std::string_view text =
      "{\n"
      "  \"pattern\": {\n"
      "    \"Static\": {\n"
      "      \"preset_id\": 1,\n"
      "      \"rounds\": 8\n"
      "    }\n"
      "  }\n"
      "}";
  EXPECT_EQ(text_error<Settings>(text), "missing field `countdown_seconds` at line 6 column 5");
}

// Unknown keys stand at several depths, some with nested contents that must be skipped as a whole.
// The tag "mode" comes after the fields it governs, so the reader cannot depend on seeing it
// first.
TEST(JsonRead, TakesAWholeSettingsRecordIgnoringUnknownKeys) {
  const auto settings = json::from_str<Settings>(R"({
    "pattern": {"Playlist": {"playlist_id": -4, "extra": [1, {"x": null}]}},
    "scheduler": {"interval": {"max_minutes": 30, "min_minutes": 10, "mode": "random", "x": 1},
                  "active_hours": {"start": 9, "end": 17}, "notification": null, "x": true},
    "micro_reminders": {"interval_minutes": 30, "preset_id": null},
    "visuals": {"fullscreen": false, "visualization": {"Orb3DVisualization": {"ignored": 1}}},
    "shortcuts": {"BreathingStarted": [{"name": "a"}], "MicroBreathEnded": [],
                  "BreathingStarted": [{"name": "b", "x": 0}]},
    "break_days": {"FixedRestDays": {"rest_days": ["sat", "SUNDAY", "sat"]}},
    "min_completion": {"CompletionRate": 1},
    "unknown": {"deeply": [[["nested"]]]}
  })");
  ASSERT_TRUE(settings) << settings.error().message;

  Settings expected;
  expected.pattern = PatternPlaylist{-4};
  // The two bounds are matched by name, as the text gives the maximum first. The null notification
  // becomes an empty optional.
  expected.scheduler = {Random{10, 30}, ActiveHours{9, 17}, std::nullopt};
  // The true and the 4 belong to fields the text leaves out, which keep their defaults. The last
  // one is given as null and is empty.
  expected.micro_reminders = {true, 30, 4, std::nullopt};
  expected.visuals = {false, Orb3D{}};
  // BreathingStarted occurs twice in the text and the later list replaces the earlier one, so "a"
  // is gone. This holds for map keys; a repeated record field is refused instead.
  expected.shortcuts = {{Trigger::BreathingStarted, {{"b"}}}, {Trigger::MicroBreathEnded, {}}};
  // The list keeps its order and its duplicate: sat, SUNDAY, sat gives three entries.
  expected.break_days = FixedRestDays{{Weekday::Sat, Weekday::Sun, Weekday::Sat}};
  // Picks the alternative by position, so the number cannot select one by its type. The text has
  // the integer 1, which a floating point field accepts as 1.0.
  expected.min_completion = MinCompletion(std::in_place_index<0>, 1.0);
  EXPECT_EQ(*settings, expected);
}

// The outermost values that still fit. One step further is refused in the table above: 4294967296
// for u32 and -2147483649 for i32.
TEST(JsonRead, TakesTheWidestValuesOfEachField) {
  const auto pattern =
      json::from_str<Pattern>(R"({"Static":{"preset_id":-2147483648,"countdown_seconds":10,"rounds":4294967295}})");
  ASSERT_TRUE(pattern) << pattern.error().message;
  // The subtraction keeps the expression an int, since 2147483648 on its own does not fit in one
  // and the literal would get a wider type.
  EXPECT_EQ(*pattern, Pattern(PatternStatic{-2147483647 - 1, 10.0, 4294967295u}));

  const auto fixed = json::from_str<IntervalMode>(R"({"minutes":18446744073709551615,"mode":"fixed"})");
  ASSERT_TRUE(fixed) << fixed.error().message;
  // The largest 64-bit unsigned value must arrive exactly; a detour through double would round it
  // up to 18446744073709551616.
  EXPECT_EQ(*fixed, IntervalMode(Fixed{18446744073709551615u}));
}

// Two kinds of absence: an optional field that is left out becomes empty, while a field declared
// with a default keeps the value its type starts with.
TEST(JsonRead, AbsentOptionalsAreNoneAndAbsentDefaultsKeepTheirValue) {
  const auto scheduler = json::from_str<SchedulerConfig>(R"({"interval":{"mode":"fixed","minutes":5}})");
  ASSERT_TRUE(scheduler) << scheduler.error().message;
  EXPECT_EQ(*scheduler, (SchedulerConfig{Fixed{5}, std::nullopt, std::nullopt}));

  const auto micro = json::from_str<MicroReminders>(R"({"interval_minutes":30,"preset_id":7})");
  ASSERT_TRUE(micro) << micro.error().message;
  // As above, true and 4 are the defaults; 30 and 7 come from the text.
  EXPECT_EQ(*micro, (MicroReminders{true, 30, 4, 7}));
}

// A variant without data may be written as its bare name or as an object that maps the name to
// null. A variant with data, such as Snooze, takes its value in the object form; its bare name is
// refused in the table above.
TEST(JsonRead, EnumsWithoutDataAlsoComeAsAnObjectHoldingNull) {
  EXPECT_EQ(json::from_str<NotificationType>(R"({"BreathingPrompt":null})"), NotificationType::BreathingPrompt);
  EXPECT_EQ(json::from_str<PhaseType>(R"("hold-in")"), PhaseType::HoldIn);
  const auto skip = json::from_str<NotificationAction>(R"({"Skip":null})");
  ASSERT_TRUE(skip);
  // The position is checked because alternatives without data hold nothing to compare.
  EXPECT_EQ(skip->index(), 1u);
  const auto snooze = json::from_str<NotificationAction>(R"({"Snooze":120})");
  ASSERT_TRUE(snooze);
  EXPECT_EQ(std::get<2>(*snooze), 120u);
  const auto finished = json::from_str<NotificationAction>(R"("Finished")");
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->index(), 3u);
}

// Exactly two spellings exist for each day, the three-letter form and the full name, in any letter
// case.
TEST(JsonRead, WeekdaysTakeShortAndLongNamesInAnyCase) {
  for (const std::string_view text : {R"("Mon")", R"("mon")", R"("MONDAY")", R"("monDAY")"}) {
    EXPECT_EQ(json::from_str<Weekday>(text), Weekday::Mon) << text;
  }
  EXPECT_EQ(json::from_str<Weekday>(R"("Wednesday")"), Weekday::Wed);
  // Other abbreviations are refused, as are a name with extra letters, a leading space and an
  // empty string. Nothing is trimmed or matched by prefix.
  for (const std::string_view text : {R"("Tues")", R"("Thurs")", R"("Mo")", R"("Mondays")", R"(" Mon")", R"("")"}) {
    const auto read = json::from_str<Weekday>(text);
    ASSERT_FALSE(read) << text;
    // Compares just the beginning, because the text reader adds a position that differs with the
    // length of the input.
    EXPECT_TRUE(read.error().message.starts_with("short or long weekday names expected")) << text;
  }
}

// The current shape, with a nested visualization, is tried first and the flat one after it. A
// fault in the current shape is therefore not reported but leads to the flat reading, where
// "visualization" is merely an unknown key. That is why a visualization given as a bare string, or
// one without fullscreen beside it, ends as the default orb: Uneven with 20.0.
TEST(JsonRead, VisualsFallBackToTheOlderFlatShape) {
  const struct {
    std::string_view input;
    Visuals expected;
  } cases[] = {
      {R"({"fullscreen":false,"visualization":{"FlatOrbVisualization":{"orb_animation_mode":"Default","orb_unevenness":3}}})",
       {false, FlatOrb{OrbAnimationMode::Default, 3.0}}},
      {R"({"fullscreen":false,"orb_animation_mode":"default","orb_unevenness":12.5})",
       {false, FlatOrb{OrbAnimationMode::Default, 12.5}}},
      {R"({"orb_animation_mode":"Default"})", {true, FlatOrb{OrbAnimationMode::Uneven, 20.0}}},
      {R"({})", {true, FlatOrb{OrbAnimationMode::Uneven, 20.0}}},
      {R"({"fullscreen":false,"visualization":"Orb3DVisualization"})",
       {false, FlatOrb{OrbAnimationMode::Uneven, 20.0}}},
      {R"({"visualization":{"Orb3DVisualization":{}}})", {true, FlatOrb{OrbAnimationMode::Uneven, 20.0}}},
  };
  for (const auto& c : cases) {
    const auto read = json::from_str<Visuals>(c.input);
    ASSERT_TRUE(read) << c.input << ": " << read.error().message;
    EXPECT_EQ(*read, c.expected) << c.input;
  }
}

// The reader must accept both of nlohmann's object types: ordered_json, which keeps insertion
// order, and json, which sorts its keys.
TEST(JsonRead, ReadsFromParsedValuesOfEitherKind) {
  const nlohmann::ordered_json ordered = {{"mode", "random"}, {"min_minutes", 1}, {"max_minutes", 2}};
  EXPECT_EQ(json::from_value<IntervalMode>(ordered), IntervalMode(Random{1, 2}));
  const nlohmann::json plain = {{"start", 9}, {"end", 17}};
  EXPECT_EQ(json::from_value<ActiveHours>(plain), (ActiveHours{9, 17}));
  // Values built in code hold small integers as signed ones.
  EXPECT_EQ(json::from_value<ActiveHours>(nlohmann::json{{"start", -1}, {"end", 1}}).error().message,
            "invalid value: integer `-1`, expected u32");
}

// The output must match the input to the character: "b" stays ahead of "a", integers gain no
// fraction, and the null and the empty object survive.
TEST(JsonRead, KeepsAnyJsonAsAValue) {
  const auto value = json::from_str<json::Value>(R"({"b":[1,-2,2.5,"x",null,true],"a":{}})");
  ASSERT_TRUE(value) << value.error().message;
  EXPECT_EQ(json::dump(*value), R"({"b":[1,-2,2.5,"x",null,true],"a":{}})");
}

// Damages a valid text at random and asks for one of two outcomes: a refusal that carries a
// position, or a complete value. A crash or a message without a position fails the test.
TEST(JsonRead, DamagedTextFailsWithAPositionOrReadsWhole) {
  Settings settings;
  settings.shortcuts = {{Trigger::BreathingEnded, {{"x"}}}};
  settings.break_days = FixedRestDays{{Weekday::Mon}};
  const std::string original = json::to_string_pretty(settings);
  // Replacement bytes that are likely to matter to a JSON reader, including a control character
  // and a byte that is not valid in UTF-8.
  const std::string_view bytes = "{}[]\":,0-.e\\ntx\n\x01\xff";
  // The fixed seed makes each run produce the same 3000 texts, so a failure can be repeated.
  // Adding, removing or reordering a draw changes all texts after it.
  std::mt19937 random(7);
  for (int i = 0; i < 3000; ++i) {
    std::string text = original;
    const std::size_t at = random() % text.size();
    switch (random() % 3) {
      case 0: text[at] = bytes[random() % bytes.size()]; break;
      // Removes 1 to 8 bytes; near the end, erase simply stops at the last one.
      case 1: text.erase(at, 1 + random() % 8); break;
      // Cuts the text off at the chosen position, which leaves it empty when that is 0.
      default: text.resize(at); break;
    }
    const auto read = json::from_str<Settings>(text);
    if (read) {
      // Damage may still leave acceptable text, for example a changed letter in a name. What was
      // read must then be writable in a form that reads again.
      EXPECT_TRUE(json::from_str<Settings>(json::to_string(*read))) << text;
    } else {
      EXPECT_NE(read.error().message.find(" at line "), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace tolvi::json_test

namespace tolvi::json_test {
namespace {

// Both optionals start with a value, so a test can tell whether the reader cleared a field or left
// it alone.
struct WithOptionalDefault {
  std::optional<bool> enabled = true;
  std::optional<int> kept = 5;
};
// Describes the record to the reader. It sits in the same namespace as the type, where
// argument-dependent lookup through json::For can find it. The two fields differ just in
// json::defaulted.
constexpr auto json_form(json::For<WithOptionalDefault>) {
  return json::record<WithOptionalDefault>("WithOptionalDefault", json::field("enabled", &WithOptionalDefault::enabled),
                                           json::field("kept", &WithOptionalDefault::kept, json::defaulted));
}

TEST(Records, AnAbsentOptionalIsNoneUnlessDeclaredDefaulted) {
  auto read = json::from_str<WithOptionalDefault>("{}");
  ASSERT_TRUE(read.has_value());
  // Not declared defaulted, so absence overwrites the initial true with none.
  EXPECT_FALSE(read->enabled.has_value());
  EXPECT_EQ(read->kept, 5);
  auto given = json::from_str<WithOptionalDefault>(R"({"enabled":false,"kept":null})");
  ASSERT_TRUE(given.has_value());
  EXPECT_EQ(given->enabled, false);
  // The default covers absence alone: an explicit null still empties the field.
  EXPECT_FALSE(given->kept.has_value());
}

}  // namespace
}  // namespace tolvi::json_test
