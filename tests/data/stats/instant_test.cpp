/*
 * Checks how UtcInstant is built, written and read in its two text forms: the SQL form with a
 * space and +00:00, and the JSON form with T and Z. Both parsers accept offsets and turn them into
 * UTC, and they differ on texts that carry no offset. The later tests hold the accepted years to
 * 0000 to 9999, check that SQL texts sort as the instants do, and go through the JSON layer, where
 * the same text must arrive as a string.
 */
#include "data/stats/instant.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace tolvi::data::stats {
namespace {

using namespace std::chrono;
using ::testing::HasSubstr;

// Dereferences the result of from_parts unchecked, so callers must pass a day in the years 0 to
// 9999 and nanos below 1'000'000'000.
UtcInstant instant_at(year_month_day day, seconds time_of_day, std::uint32_t nanos = 0) {
  return *UtcInstant::from_parts(sys_days(day) + time_of_day, nanos);
}
const UtcInstant half_past_eight = instant_at(2024y / March / 15, 8h + 30min);

TEST(UtcInstant, WritesAFractionOnlyWhenThereIsOneWithThreeSixOrNineDigits) {
  struct Case {
    std::uint32_t nanos;
    std::string sql;
    std::string json;
  };
  // The fraction takes the shortest of three, six or nine digits that loses nothing: 250'001'000
  // ns needs six, and 1'000'000 ns keeps its leading zeros as .001.
  for (const auto& c : std::vector<Case>{
           {0, "2024-03-15 08:30:00+00:00", "2024-03-15T08:30:00Z"},
           {250'000'000, "2024-03-15 08:30:00.250+00:00", "2024-03-15T08:30:00.250Z"},
           {250'001'000, "2024-03-15 08:30:00.250001+00:00", "2024-03-15T08:30:00.250001Z"},
           {250'000'001, "2024-03-15 08:30:00.250000001+00:00", "2024-03-15T08:30:00.250000001Z"},
           {1'000'000, "2024-03-15 08:30:00.001+00:00", "2024-03-15T08:30:00.001Z"},
       }) {
    const UtcInstant instant = instant_at(2024y / March / 15, 8h + 30min, c.nanos);
    EXPECT_EQ(to_sql_text(instant), c.sql);
    EXPECT_EQ(to_json_text(instant), c.json);
    // Reading the text back must give the same instant, so the shortened fraction drops nothing.
    EXPECT_EQ(parse_sql_text(c.sql), instant);
    EXPECT_EQ(parse_json_text(c.json), instant);
  }
  // A default instant is the first one in the accepted range, not the Unix epoch.
  EXPECT_EQ(to_json_text(UtcInstant{}), "0000-01-01T00:00:00Z");
  // Local wall-clock readings near the ends of the years.
  EXPECT_EQ(date_time_json_text(sys_days(-1y / December / 31) + 23h, 0), "-001-12-31T23:00:00Z");
  EXPECT_EQ(date_time_json_text(sys_days(10000y / January / 1) + 59s, 999'999'999), "10000-01-01T00:00:59.999999999Z");
  // A signed five-digit year with nine fraction digits is the longest text a reading can need,
  // since std::chrono::year goes no lower than -32767.
  EXPECT_EQ(DateTimeJsonText(sys_days(-32767y / January / 1), 1).view(), "-32767-01-01T00:00:00.000000001Z");
}

TEST(UtcInstant, ReadsSeparatorsOffsetsAndFractions) {
  struct Case {
    std::string text;
    std::optional<UtcInstant> json;  // none: refused
    std::optional<UtcInstant> sql;
  };
  // For texts that the JSON and the SQL parser read alike.
  const auto both = [](UtcInstant i) { return std::pair{std::optional(i), std::optional(i)}; };
  std::vector<Case> cases;
  auto add = [&](std::string text, std::pair<std::optional<UtcInstant>, std::optional<UtcInstant>> expected) {
    cases.push_back({std::move(text), expected.first, expected.second});
  };
  const std::pair<std::optional<UtcInstant>, std::optional<UtcInstant>> refused{};
  add("2024-03-15T08:30:00Z", both(half_past_eight));
  add("2024-03-15 08:30:00+00:00", both(half_past_eight));
  add("2024-03-15t08:30:00z", both(half_past_eight));
  // The offset is subtracted: 10:30 at +02:00 is 08:30 UTC.
  add("2024-03-15T10:30:00+02:00", both(half_past_eight));
  add("2024-03-15T06:00:00-02:30", both(half_past_eight));
  // Taking sixteen hours from 00:30 goes back over midnight to 15 March.
  add("2024-03-16T00:30:00+16:00", both(half_past_eight));
  add("2024-03-15T08:30:00.1Z", both(instant_at(2024y / March / 15, 8h + 30min, 100'000'000)));
  // The tenth digit is cut off, not rounded; rounding would end in 790.
  add("2024-03-15T08:30:00.1234567899Z", both(instant_at(2024y / March / 15, 8h + 30min, 123'456'789)));
  // Here the two forms part: SQL takes a text without an offset as UTC, JSON refuses it.
  add("2024-03-15T08:30:00", {std::nullopt, half_past_eight});
  add("2024-02-29T00:00:00Z", both(instant_at(2024y / February / 29, 0s)));
  // The offset needs its colon, the fields two digits, the seconds must be present and a dot must
  // be followed by a digit. Spaces around the text are refused, as are dates that do not exist,
  // hour 24, second 60 and offset parts past 23 or 59.
  for (const char* bad :
       {"2024-03-15T08:30:00+0200", "2024-3-15T08:30:00Z", "2024-03-15T08:30Z", "2024-03-15T08:30:00.Z",
        "2024-03-15T08:30:00Z ", " 2024-03-15T08:30:00Z", "2024-03-15_08:30:00Z", "2023-02-29T00:00:00Z",
        "2024-13-01T00:00:00Z", "2024-03-15T24:00:00Z", "2024-03-15T08:60:00Z", "2024-03-15T08:30:60Z",
        "2024-03-15T08:30:00+24:00", "2024-03-15T08:30:00+02:60", "", "yesterday"}) {
    add(bad, refused);
  }
  for (const auto& c : cases) {
    auto json = parse_json_text(c.text);
    auto sql = parse_sql_text(c.text);
    // The parser's result becomes an optional, so a refusal compares equal to none whatever its
    // message says.
    EXPECT_EQ(json.has_value() ? std::optional(*json) : std::nullopt, c.json) << "JSON " << c.text;
    EXPECT_EQ(sql.has_value() ? std::optional(*sql) : std::nullopt, c.sql) << "SQL " << c.text;
  }
  // A well-formed text naming a day that does not exist gets its own message.
  EXPECT_THAT(parse_json_text("2024-02-30T00:00:00Z").error(), HasSubstr("out of range"));
}

// Stored texts in the written form take a quicker way; they and their near misses read as any text.
TEST(UtcInstant, SqlTextsNearTheWrittenFormReadByTheSameRules) {
  struct Case {
    std::string text;
    std::optional<UtcInstant> read;  // none: refused
  };
  // The first four have the shape to_sql_text writes. The next three differ in fraction length or
  // offset and must still read. The later refusals keep the layout but hold an impossible value or
  // one wrong character, which a reader going by length and position alone would miss.
  for (const auto& c : std::vector<Case>{
           {"2024-03-15 08:30:00+00:00", half_past_eight},
           {"2024-03-15 08:30:00.250+00:00", instant_at(2024y / March / 15, 8h + 30min, 250'000'000)},
           {"2024-03-15 08:30:00.250001+00:00", instant_at(2024y / March / 15, 8h + 30min, 250'001'000)},
           {"2024-03-15 08:30:00.250000001+00:00", instant_at(2024y / March / 15, 8h + 30min, 250'000'001)},
           {"2024-03-15 08:30:00.25+00:00", instant_at(2024y / March / 15, 8h + 30min, 250'000'000)},
           {"2024-03-15 08:30:00.2500+00:00", instant_at(2024y / March / 15, 8h + 30min, 250'000'000)},
           {"2024-03-15 10:30:00.250+02:00", instant_at(2024y / March / 15, 8h + 30min, 250'000'000)},
           {"0000-01-01 00:00:00+00:00", UtcInstant{}},
           {"9999-12-31 23:59:59.999999999+00:00", instant_at(9999y / December / 31, 23h + 59min + 59s, 999'999'999)},
           {"2024-02-30 08:30:00+00:00", std::nullopt},
           {"2024-03-15 24:30:00+00:00", std::nullopt},
           {"2024-03-15 08:30:60+00:00", std::nullopt},
           {"2024-03-15 08:30:00.2x0+00:00", std::nullopt},
           {"2024-03-15 08:30:00 250+00:00", std::nullopt},
           {"2024-03-15 08:3a:00+00:00", std::nullopt},
           {"2024-03-15 08:30:00+00:0x", std::nullopt},
       }) {
    auto read = parse_sql_text(c.text);
    EXPECT_EQ(read.has_value() ? std::optional(*read) : std::nullopt, c.read) << c.text;
  }
  EXPECT_THAT(parse_sql_text("2024-02-30 08:30:00+00:00").error(), HasSubstr("out of range"));
}

TEST(UtcInstant, OnlyTheYearsZeroToNineThousandNineHundredNinetyNineInUtc) {
  struct Case {
    std::string text;
    bool accepted;
  };
  // The limit applies after the offset is taken off. 00:30 at +01:00 on the first day of year 0 is
  // 23:30 in the year before, and 23:30 at -01:00 on the last day of 9999 falls in year 10000. The
  // same step from year 1 lands in year 0 and is accepted.
  for (const auto& c : std::vector<Case>{
           {"0000-01-01T00:00:00Z", true},
           {"9999-12-31T23:59:59.999999999Z", true},
           {"0000-01-01T00:30:00+01:00", false},
           {"9999-12-31T23:30:00-01:00", false},
           {"0001-01-01T00:30:00+01:00", true},
           {"10000-01-01T00:00:00Z", false},
           {"-0001-12-31T00:00:00Z", false},
       }) {
    EXPECT_EQ(parse_json_text(c.text).has_value(), c.accepted) << c.text;
    EXPECT_EQ(parse_sql_text(c.text).has_value(), c.accepted) << c.text;
  }
  EXPECT_THAT(parse_json_text("9999-12-31T23:30:00-01:00").error(), HasSubstr("outside the years 0000 to 9999"));
  EXPECT_FALSE(UtcInstant::from_parts(sys_days(10000y / January / 1), 0).has_value());
  EXPECT_FALSE(UtcInstant::from_parts(sys_days(0y / January / 1) - 1s, 0).has_value());
  // A full second of nanoseconds is refused, not carried into the seconds.
  EXPECT_FALSE(UtcInstant::from_parts(sys_days(2024y / January / 1), 1'000'000'000).has_value());
}

// The range query compares SQL texts byte by byte; that must agree with time order.
TEST(UtcInstant, SqlTextsSortInTimeOrder) {
  // Listed in ascending order, with neighbours whose texts differ in length. At 10:00:00 the text
  // without a fraction goes on with '+', which sorts before the '.' of the next one, and year 999
  // sorts before 1969 because it is written 0999.
  std::vector<UtcInstant> instants{
      instant_at(0y / January / 1, 0s),
      instant_at(999y / December / 31, 23h + 59min + 59s, 999'999'999),
      instant_at(1969y / December / 31, 23h + 59min + 59s),
      instant_at(1970y / January / 1, 0s),
      instant_at(2024y / March / 15, 10h),
      instant_at(2024y / March / 15, 10h, 1),
      instant_at(2024y / March / 15, 10h, 1'000),
      instant_at(2024y / March / 15, 10h, 500'000'000),
      instant_at(2024y / March / 15, 10h + 1s),
      instant_at(9999y / December / 31, 23h + 59min + 59s, 999'999'999),
  };
  std::vector<std::string> texts;
  texts.reserve(instants.size());
  for (const auto& i : instants) texts.push_back(to_sql_text(i));
  // Shows that the list itself is in time order, without which the check on the texts would say
  // nothing about time.
  EXPECT_TRUE(std::is_sorted(instants.begin(), instants.end()));
  EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end()));
}

TEST(UtcInstant, JsonFormReadsAStringOnly) {
  EXPECT_EQ(json::from_str<UtcInstant>(R"("2024-03-15T10:30:00+02:00")"), half_past_eight);
  EXPECT_EQ(json::to_string(half_past_eight), R"("2024-03-15T08:30:00Z")");
  // A number is refused by its type, before any date is parsed, and the message gives its
  // position.
  auto number = json::from_str<UtcInstant>("5");
  ASSERT_FALSE(number.has_value());
  EXPECT_EQ(number.error().message,
            "invalid type: integer `5`, expected an RFC 3339 date-time string at line 1 column 1");
  // A string of the right type still has to be a full date-time; the message quotes the text.
  auto text = json::from_str<UtcInstant>(R"("2024-03-15")");
  ASSERT_FALSE(text.has_value());
  EXPECT_THAT(text.error().message, HasSubstr("invalid date-time `2024-03-15`"));
}

}  // namespace
}  // namespace tolvi::data::stats
