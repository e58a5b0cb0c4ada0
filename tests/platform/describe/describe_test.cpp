/*
 * Pins the exact text that the describe helpers produce for records, variants, optionals, strings,
 * numbers, durations and lists. The helpers compose by passing finished text along: an inner
 * record is turned into a string with str() and handed to tuple or some. The format follows Rust's
 * Debug output, so each spelling here is fixed to the character.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/describe/describe.hpp"

namespace tolvi {
namespace {

// The C++ type decides how a number looks: the double 10.0 keeps its ".0", integers have none.
// Text given to field, some or tuple goes in as it stands, which is why mode prints as a bare
// Uneven and a string value needs quoted first. A record without fields is its name alone, with no
// braces.
TEST(JsonDescribe, LaysOutRecordsVariantsAndOptionals) {
  EXPECT_EQ(describe::Struct("Fixed").field("minutes", 45).str(), "Fixed { minutes: 45 }");
  EXPECT_EQ(describe::Struct("Random").field("min_minutes", 10).field("max_minutes", std::uint64_t{30}).str(),
            "Random { min_minutes: 10, max_minutes: 30 }");
  EXPECT_EQ(describe::tuple("Static", describe::Struct("BreathingPatternConfigStatic")
                                          .field("preset_id", -1)
                                          .field("countdown_seconds", 10.0)
                                          .field("rounds", 8u)
                                          .str()),
            "Static(BreathingPatternConfigStatic { preset_id: -1, countdown_seconds: 10.0, rounds: 8 })");
  EXPECT_EQ(describe::some(describe::Struct("ActiveHours").field("start", 9).field("end", 17).str()),
            "Some(ActiveHours { start: 9, end: 17 })");
  EXPECT_EQ(describe::some(describe::quoted("breathing_prompt")), "Some(\"breathing_prompt\")");
  EXPECT_EQ(describe::none(), "None");
  EXPECT_EQ(describe::Struct("Orb3DVisualization").str(), "Orb3DVisualization");
  EXPECT_EQ(describe::Struct("VisualsSettings").field("fullscreen", true).field("mode", "Uneven").str(),
            "VisualsSettings { fullscreen: true, mode: Uneven }");
}

TEST(JsonDescribe, QuotesTextsWithDebugEscapes) {
  EXPECT_EQ(describe::quoted(std::string_view("a\"b\\c\nd\te\r\0f\x01'", 14)), R"("a\"b\\c\nd\te\r\0f\u{1}'")");
  // A printable letter such as é is kept as UTF-8, while the no-break space and the zero-width
  // space, which a reader could not see, are escaped by code point.
  EXPECT_EQ(describe::quoted("\xC3\xA9 \xC2\xA0 \xE2\x80\x8B"), "\"\xC3\xA9 \\u{a0} \\u{200b}\"");
}

// Plain notation holds from 0.0001 up to below 1e16, and whole values get ".0". Outside that range
// the exponent form is used, with neither a plus sign nor an added ".0", as in 1e16. The sign of
// negative zero is kept.
TEST(JsonDescribe, WritesNumbersAsTheDebugOutputDid) {
  const struct {
    double value;
    std::string_view text;
  } cases[] = {
      {10.0, "10.0"},
      {-0.5, "-0.5"},
      {-0.0, "-0.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.2345678901234568e20, "1.2345678901234568e20"},
      {0.0001, "0.0001"},
      {0.00012, "0.00012"},
      {1e-5, "1e-5"},
      {1.5e-7, "1.5e-7"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe::number(c.value), c.text);
}

// The unit is the largest that fits at least once, and the rest follows as a decimal fraction
// without trailing zeros: 1500ns is 1.5µs, 999ns stays in nanoseconds. Zero and negative spans
// both print as 0ns.
TEST(JsonDescribe, WritesDurationsInTheirLargestWholeUnit) {
  using namespace std::chrono_literals;
  const struct {
    std::chrono::nanoseconds span;
    std::string_view text;
  } cases[] = {
      {2s, "2s"},       {30s, "30s"},     {1500ms, "1.5s"},          {2s + 1ns, "2.000000001s"},
      {300ms, "300ms"}, {999ns, "999ns"}, {1ms + 1ns, "1.000001ms"}, {1500ns, "1.5\u00b5s"},
      {0ns, "0ns"},     {-5s, "0ns"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe::duration(c.span), c.text);
  // Items are joined as given, so the quotes have to be part of them already.
  EXPECT_EQ(describe::list({"\"microphone\"", "\"camera\""}), R"(["microphone", "camera"])");
  EXPECT_EQ(describe::list({}), "[]");
}

}  // namespace
}  // namespace tolvi
