/*
 * Compares JSON output byte for byte along two routes that must agree: typed values written with
 * to_string and to_string_pretty, and json::Value trees written with dump and dump_pretty. Typed
 * values reach the second route through to_value, and the round-trip tests send the text back
 * through from_str. OddKeys is declared here because its keys need escapes. The last test drives
 * json::Writer by hand, where a key must be followed by its value and the object must be closed.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "platform/json/json.hpp"
#include "sample_types.hpp"

namespace tolvi::json_test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Field names that need escapes or hold other than ASCII are looked at as any string is.
struct OddKeys {
  int quoted = 1;
  int accented = 2;
  int plain = 3;
};
// The second key ends in the control byte 0x01 after two-byte UTF-8 letters around a t. The For
// tag carries only the type, so that the right overload is picked.
constexpr auto json_form(json::For<OddKeys>) {
  return json::record<OddKeys>("OddKeys", json::field("a\"b\\", &OddKeys::quoted),
                               json::field("\xC3\xA9t\xC3\xA9\x01", &OddKeys::accented),
                               json::field("plain", &OddKeys::plain));
}

TEST(JsonWrite, RecordKeysAreEscapedOnlyWhereTheyMustBe) {
  EXPECT_EQ(json::to_string(OddKeys{}), "{\"a\\\"b\\\\\":1,\"\xC3\xA9t\xC3\xA9\\u0001\":2,\"plain\":3}");
  EXPECT_EQ(json::to_string_pretty(OddKeys{}),
            "{\n  \"a\\\"b\\\\\": 1,\n  \"\xC3\xA9t\xC3\xA9\\u0001\": 2,\n  \"plain\": 3\n}");
}

TEST(JsonWrite, WritesRecordsInDeclaredOrderCompactAndIndented) {
  const Settings settings;
  // Empty optionals are written as null, not left out, and whole doubles keep a fraction, so 10.0
  // does not turn into an integer. Variants differ in shape: pattern wraps its record under the
  // name Static, but interval puts its mode beside the members.
  EXPECT_EQ(json::to_string(settings),
            R"({"pattern":{"Static":{"preset_id":1,"countdown_seconds":10.0,"rounds":8}},)"
            R"("scheduler":{"interval":{"mode":"fixed","minutes":45},"active_hours":null,"notification":null},)"
            R"("micro_reminders":{"enabled":true,"interval_minutes":15,"rounds":4,"preset_id":null},)"
            R"("visuals":{"fullscreen":true,"visualization":{"Orb3DVisualization":{}}},)"
            R"("launch_at_login":true,"shortcuts":{},"break_days":{"DynamicSkipDays":{"allowed":2}},)"
            R"("min_completion":{"MinSessionCount":3}})");
  // Each level adds two spaces, yet empty objects stay as {} on one line and no newline ends the
  // text.
  EXPECT_EQ(json::to_string_pretty(settings),
            "{\n"
            "  \"pattern\": {\n"
            "    \"Static\": {\n"
            "      \"preset_id\": 1,\n"
            "      \"countdown_seconds\": 10.0,\n"
            "      \"rounds\": 8\n"
            "    }\n"
            "  },\n"
            "  \"scheduler\": {\n"
            "    \"interval\": {\n"
            "      \"mode\": \"fixed\",\n"
            "      \"minutes\": 45\n"
            "    },\n"
            "    \"active_hours\": null,\n"
            "    \"notification\": null\n"
            "  },\n"
            "  \"micro_reminders\": {\n"
            "    \"enabled\": true,\n"
            "    \"interval_minutes\": 15,\n"
            "    \"rounds\": 4,\n"
            "    \"preset_id\": null\n"
            "  },\n"
            "  \"visuals\": {\n"
            "    \"fullscreen\": true,\n"
            "    \"visualization\": {\n"
            "      \"Orb3DVisualization\": {}\n"
            "    }\n"
            "  },\n"
            "  \"launch_at_login\": true,\n"
            "  \"shortcuts\": {},\n"
            "  \"break_days\": {\n"
            "    \"DynamicSkipDays\": {\n"
            "      \"allowed\": 2\n"
            "    }\n"
            "  },\n"
            "  \"min_completion\": {\n"
            "    \"MinSessionCount\": 3\n"
            "  }\n"
            "}");
}

TEST(JsonWrite, ReadsBackWhatItWrote) {
  Settings settings;
  settings.pattern = PatternPlaylist{-7};
  settings.scheduler = {Random{10, 30}, ActiveHours{9, 17}, Notification{NotificationType::BreathingPrompt, 30}};
  settings.micro_reminders = {false, 20, 3, 2};
  settings.visuals = {false, FlatOrb{OrbAnimationMode::Uneven, 12.5}};
  settings.shortcuts = {{Trigger::BreathingEnded, {{"a \"quoted\" name"}, {"b"}}}, {Trigger::MicroBreathStarted, {}}};
  settings.break_days = FixedRestDays{{Weekday::Sun, Weekday::Mon, Weekday::Sun}};
  // The alternative is named by index, so no conversion of 0.7 can select the session count
  // instead.
  settings.min_completion = MinCompletion(std::in_place_index<0>, 0.7);
  for (const std::string& text : {json::to_string(settings), json::to_string_pretty(settings)}) {
    const auto read = json::from_str<Settings>(text);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(*read, settings) << text;
  }
}

TEST(JsonWrite, WritesEnumsInTheirShapes) {
  EXPECT_EQ(json::to_string(IntervalMode(Random{10, 30})), R"({"mode":"random","min_minutes":10,"max_minutes":30})");
  EXPECT_EQ(json::to_string(StreakDay(Rest{"2024-03-11T00:00:00Z", std::nullopt})),
            R"({"kind":"rest","date":"2024-03-11T00:00:00Z","stats":null})");
  EXPECT_EQ(json::to_string(StreakDay(Practiced{"2024-03-12T00:00:00Z", {2, 1.0}})),
            R"({"kind":"practiced","date":"2024-03-12T00:00:00Z","stats":{"sessions":2,"completion_rate":1.0}})");
  // Alternatives without data become bare strings, and the one with data becomes an object with a
  // single key: the plain integer 120 turns into {"Snooze":120}.
  EXPECT_EQ(json::to_string(std::vector<NotificationAction>{StartNow{}, std::uint64_t{120}, Finished{}}),
            R"(["StartNow",{"Snooze":120},"Finished"])");
  EXPECT_EQ(json::to_string(Phase{PhaseType::HoldOut, 4000, 1.0}),
            R"({"phase_type":"hold-out","duration_ms":4000,"completion_rate":1.0})");
  EXPECT_EQ(json::to_string(FixedRestDays{{Weekday::Wed, Weekday::Sat}}), R"({"rest_days":["Wed","Sat"]})");
}

TEST(JsonWrite, DumpsNestedValuesByteForByte) {
  // A braced list becomes an object when each element is a pair starting with a string, otherwise
  // an array. That is why e needs one more level of braces: the inner ones make the object with x,
  // the outer one the array around it. The last number in x is the largest unsigned 64-bit value,
  // which a double could not hold exactly.
  const json::Value value = {
      {"a", json::Value::object()},
      {"b", json::Value::array()},
      {"c", nullptr},
      {"d", {10.0, 0.1, 1e16, 1e-7, -0.5, nan}},
      {"e", {{{"x", {1, -2, 18446744073709551615u}}}}},
      {"f", "\xC3\xA9\"\\\n\x01/"},
  };
  EXPECT_EQ(json::dump(value),
            R"({"a":{},"b":[],"c":null,"d":[10.0,0.1,1e16,1e-7,-0.5,null],"e":[{"x":[1,-2,18446744073709551615]}],)"
            "\"f\":\"\xC3\xA9\\\"\\\\\\n\\u0001/\"}");
  EXPECT_EQ(json::dump_pretty(value),
            "{\n"
            "  \"a\": {},\n"
            "  \"b\": [],\n"
            "  \"c\": null,\n"
            "  \"d\": [\n"
            "    10.0,\n"
            "    0.1,\n"
            "    1e16,\n"
            "    1e-7,\n"
            "    -0.5,\n"
            "    null\n"
            "  ],\n"
            "  \"e\": [\n"
            "    {\n"
            "      \"x\": [\n"
            "        1,\n"
            "        -2,\n"
            "        18446744073709551615\n"
            "      ]\n"
            "    }\n"
            "  ],\n"
            "  \"f\": \"\xC3\xA9\\\"\\\\\\n\\u0001/\"\n"
            "}");
  EXPECT_EQ(json::dump_pretty(json::Value::array()), "[]");
  EXPECT_EQ(json::dump_pretty(42), "42");
}

TEST(JsonWrite, WritesNumbersInTheShortestFormThatReadsBack) {
  // Nonzero cases from 1e-5 to just below 1e16 stay in plain notation, the others take an
  // exponent: 1e15 gives 1000000000000000.0 but 1e16 gives 1e16. The digits are the fewest that
  // still name the same double, so 12345678901234567.0, stored as 12345678901234568, gives
  // 1.2345678901234568e16. Infinities and NaN become null because JSON has no number for them.
  const struct {
    double value;
    std::string_view text;
  } cases[] = {
      {10.0, "10.0"},
      {0.1, "0.1"},
      {-0.5, "-0.5"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {123456.789, "123456.789"},
      {0.30000000000000004, "0.30000000000000004"},
      {1e15, "1000000000000000.0"},
      {266.0, "266.0"},
      {-266.0, "-266.0"},
      {9007199254740994.0, "9007199254740994.0"},
      {-9999999999999998.0, "-9999999999999998.0"},
      {1234567890123456.0, "1234567890123456.0"},
      {1e16, "1e16"},
      {12345678901234567.0, "1.2345678901234568e16"},
      {1.2345678901234568e20, "1.2345678901234568e20"},
      {0.000123, "0.000123"},
      {1e-5, "0.00001"},
      {0.0000123, "0.0000123"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {inf, "null"},
      {-inf, "null"},
      {nan, "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json::to_string(c.value), c.text);
    EXPECT_EQ(json::dump(json::to_value(c.value)), c.text);
  }
}

TEST(JsonWrite, EveryFiniteDoubleReadsBackToItself) {
  // The fixed seed makes a failing value come up again on the next run.
  std::mt19937_64 random(20240315);
  for (int i = 0; i < 20000; ++i) {
    // Random bits, unlike a random range, spread over the exponents and both signs. About one
    // pattern in 2048 has the exponent of infinity or NaN and is skipped.
    const double v = std::bit_cast<double>(random());
    if (!std::isfinite(v)) continue;
    const std::string text = json::to_string(v);
    // Bits are compared because == takes 0.0 and -0.0 for equal; strtod serves as a reader
    // independent of json::from_str.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(std::strtod(text.c_str(), nullptr)), std::bit_cast<std::uint64_t>(v))
        << text;
    ASSERT_EQ(json::from_str<double>(text), v) << text;
  }
}

TEST(JsonWrite, EscapesStringsAsJsonRequires) {
  // JSON requires escapes only below 0x20 and for quote and backslash, so 0x7f stays raw. A raw
  // literal cannot spell that byte, hence the second literal.
  EXPECT_EQ(json::to_string(std::string("\b\f\n\r\t\x1f\x7f")), R"("\b\f\n\r\t\u001f)"
                                                                "\x7f\"");
  EXPECT_EQ(json::to_string(std::string("\xE2\x82\xAC \xF0\x9F\x98\x80")), "\"\xE2\x82\xAC \xF0\x9F\x98\x80\"");
  // Bytes that are not UTF-8 would make the text unreadable for the pages: each becomes U+FFFD.
  EXPECT_EQ(json::to_string(std::string("a\xFF"
                                        "b\xE2\x82")),
            "\"a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\xEF\xBF\xBD\"");
  // ED A0 80 would encode the surrogate U+D800, which UTF-8 forbids, so its three bytes give three
  // replacements.
  EXPECT_EQ(json::to_string(std::string("\xED\xA0\x80")), "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
  const std::string tricky = "\"\\\x01\xC3\xA9\n";
  EXPECT_EQ(json::from_str<std::string>(json::to_string(tricky)), tricky);
}

TEST(JsonWrite, BuildsTheSameValueItWritesAsText) {
  Settings settings;
  settings.shortcuts = {{Trigger::BreathingStarted, {{"x"}}}};
  const json::Value value = json::to_value(settings);
  // The tree keeps the declared order; sorted keys would put break_days first.
  EXPECT_EQ(value.begin().key(), "pattern");
  EXPECT_EQ(value.back(), (json::Value{{"MinSessionCount", 3}}));
  EXPECT_EQ(json::dump(value), json::to_string(settings));
  EXPECT_EQ(json::dump_pretty(value), json::to_string_pretty(settings));
  EXPECT_EQ(json::dump(json::to_value(std::vector<double>{1.0, nan})), "[1.0,null]");
}

TEST(JsonWrite, EmbedsValuesInsideWrittenRecords) {
  std::string out;
  json::Writer writer(out, json::Writer::Style::pretty);
  writer.begin_object();
  writer.key("result");
  // nlohmann::json sorts its keys, so a comes out before b although the source has b first. The
  // embedded tree is indented from the depth the writer has reached.
  writer.value(nlohmann::json::parse(R"({"b":[true],"a":{}})"));
  writer.key("hours");
  writer.write(ActiveHours{9, 17});
  writer.end_object();
  EXPECT_EQ(out,
            "{\n"
            "  \"result\": {\n"
            "    \"a\": {},\n"
            "    \"b\": [\n"
            "      true\n"
            "    ]\n"
            "  },\n"
            "  \"hours\": {\n"
            "    \"start\": 9,\n"
            "    \"end\": 17\n"
            "  }\n"
            "}");
}

}  // namespace
}  // namespace tolvi::json_test
