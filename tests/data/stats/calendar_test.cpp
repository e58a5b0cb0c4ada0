/*
 * Checks how sessions are put into calendar periods of a time zone. A UTC start is turned into
 * local time, cut back to the start of its day, week, month or year, and used as the key of a
 * group; a discrete session keeps its UTC instant as the key. Keys of local periods are written
 * with Z although they are local dates, so they must not be read as instants. The later tests
 * cover the grouping itself, the day that counts as today and the UTC instant of a local midnight.
 */
#include <gtest/gtest.h>

#include "data/stats/aggregation.hpp"
#include "data/stats/calendar.hpp"
#include "data/stats/sessions.hpp"
#include "platform/json/json.hpp"
#include "tests/support/named_case.hpp"

namespace tolvi::data::stats {
namespace {

using namespace testing;
using namespace std::chrono;

// Writes a result with a single empty group as JSON and cuts out its key, so the tests see the
// text a reader of the JSON gets and not the inner value.
std::string key(PeriodStart start) {
  AggregationResult result;
  result.period_groups[start] = {};
  const std::string text = json::to_string(result);
  // 18 is the length of the searched text, 15 for the quoted name and 3 for the colon, brace and
  // quote. The search therefore ends on the first character of the key.
  const auto open = text.find("\"period_groups\":{\"") + 18;
  return text.substr(open, text.find('"', open) - open);
}

using tolvi::case_names::PrintTo;

// The name becomes part of the test's name, so it may hold only letters and digits. The start is
// in UTC, and the key is the expected text.
struct PeriodCase {
  const char* name;
  const char* zone;
  const char* started;
  AggregationPeriod period;
  const char* key;
};

class PeriodKey : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(PeriodKey, IsTheLocalPeriodStartWrittenWithZ) {
  const time::Zone z = zone(GetParam().zone);
  time::LocalTimes local(z);
  EXPECT_EQ(key(period_start(GetParam().period, at(GetParam().started), local)), GetParam().key);
}

using enum AggregationPeriod;
// Weeks begin on Monday. 23:30Z on 10 March is still Sunday 18:30 in Bogota, so its week is that
// of 4 March, while in Kaliningrad Monday has begun and the week starts on the 11th. A discrete
// key is not moved to local time; its fraction has no digits, three or six as needed. In Havana
// clocks jump from 00:00 to 01:00 on 12 March 2023, so 05:30Z is 01:30 local and 04:59:59Z is the
// last second of the 11th. The key says 00:00 even though that day has no such time.
INSTANTIATE_TEST_SUITE_P(
    Periods, PeriodKey,
    ::testing::Values(
        // Local 11 March 01:30 at UTC+2, a Monday.
        PeriodCase{"PlusTwoDay", "Europe/Kaliningrad", "2024-03-10T23:30:00Z", Day, "2024-03-11T00:00:00Z"},
        PeriodCase{"PlusTwoWeek", "Europe/Kaliningrad", "2024-03-10T23:30:00Z", Week, "2024-03-11T00:00:00Z"},
        // Local Sunday 10 March 18:30 at UTC-5.
        PeriodCase{"MinusFiveDay", "America/Bogota", "2024-03-10T23:30:00Z", Day, "2024-03-10T00:00:00Z"},
        PeriodCase{"MinusFiveWeek", "America/Bogota", "2024-03-10T23:30:00Z", Week, "2024-03-04T00:00:00Z"},
        PeriodCase{"MinusFiveMonth", "America/Bogota", "2024-03-10T23:30:00Z", Month, "2024-03-01T00:00:00Z"},
        PeriodCase{"MinusFiveYear", "America/Bogota", "2024-03-10T23:30:00Z", Year, "2024-01-01T00:00:00Z"},
        // Sunday 1 January 2023: its week began in the old year.
        PeriodCase{"WeekOverTheYearTurn", "Etc/UTC", "2023-01-01T10:00:00Z", Week, "2022-12-26T00:00:00Z"},
        PeriodCase{"NewYearsEveInUtcIsNewYearInBerlin", "Europe/Berlin", "2023-12-31T23:30:00Z", Year,
                   "2024-01-01T00:00:00Z"},
        PeriodCase{"DiscreteKeepsTheFraction", "America/New_York", "2024-03-10T23:30:00.250Z", DiscreteSession,
                   "2024-03-10T23:30:00.250Z"},
        PeriodCase{"DiscreteWholeSecond", "America/New_York", "2024-03-10T23:30:00Z", DiscreteSession,
                   "2024-03-10T23:30:00Z"},
        PeriodCase{"DiscreteMicroseconds", "Etc/UTC", "2024-03-10T23:30:00.000250Z", DiscreteSession,
                   "2024-03-10T23:30:00.000250Z"},
        // The hour after the jump at midnight still belongs to that day.
        PeriodCase{"HavanaAfterTheJump", "America/Havana", "2023-03-12T05:30:00Z", Day, "2023-03-12T00:00:00Z"},
        PeriodCase{"HavanaBeforeTheJump", "America/Havana", "2023-03-12T04:59:59Z", Day, "2023-03-11T00:00:00Z"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Aggregation, GroupsInOrderAndTotalsWeighByTheSessions) {
  const time::Zone z = zone("Europe/Berlin");
  time::LocalTimes local(z);
  const Sequence half{{{Type::inhale, 1000, 0.5}}};
  const Sequence whole{{{Type::inhale, 1000, 1.0}}};
  // Newest first, as read.
  const std::vector<BreathSessionStats> sessions{
      session({whole}, Ending::finished, "2024-03-12T08:00:00Z"),
      session({half}, Ending::skipped, "2024-03-10T23:30:00Z"),  // local 11 March
      session({whole}, Ending::finished, "2024-03-10T23:10:00Z"),
      session({half}, Ending::snoozed, "2024-03-10T08:00:00Z")};
  const AggregationResult result = aggregate_by_period(sessions, Day, local);
  ASSERT_EQ(result.period_groups.size(), 3u);
  std::vector<std::string> keys;
  keys.reserve(result.period_groups.size());
  // Iteration goes from the oldest period to the newest, the reverse of the input.
  for (const auto& [start, group] : result.period_groups) keys.push_back(key(start));
  EXPECT_EQ(keys, (std::vector<std::string>{"2024-03-10T00:00:00Z", "2024-03-11T00:00:00Z", "2024-03-12T00:00:00Z"}));
  EXPECT_EQ(result.period_groups.begin()->second.computed, (ComputedStats{1, 0.5}));
  // One half and one whole session give 1.5 / 2 = 0.75. These fractions are exact in binary, so
  // exact comparison holds.
  EXPECT_EQ(std::next(result.period_groups.begin())->second.computed, (ComputedStats{2, 0.75}));
  // The total must equal what accumulating all sessions in one go gives, in every sum and not just
  // in the rate; here 3.0 / 4 = 0.75.
  EXPECT_EQ(result.total, make_stats_group(accumulate_sessions(sessions)));
  EXPECT_EQ(result.total.computed, (ComputedStats{4, 0.75}));
}

TEST(Aggregation, APeriodMetAgainLaterGetsItsLaterSessionsToo) {
  const time::Zone utc;
  time::LocalTimes local(utc);
  // The two sessions of 12 March are separated by one of the 10th. Comparing each session only
  // with the one before it would start a new group for the third and lose the first.
  const std::vector<BreathSessionStats> sessions{started_at("2024-03-12T08:00:00Z"), started_at("2024-03-10T08:00:00Z"),
                                                 started_at("2024-03-12T09:00:00Z", Ending::skipped)};
  const AggregationResult result = aggregate_by_period(sessions, Day, local);
  ASSERT_EQ(result.period_groups.size(), 2u);
  // rbegin is the latest period, 12 March, which must hold the first and third sessions.
  EXPECT_EQ(result.period_groups.rbegin()->second,
            make_stats_group(accumulate_sessions(std::vector{sessions[0], sessions[2]})));
}

TEST(Aggregation, SessionsSharingAStartShareADiscreteGroup) {
  const time::Zone utc;
  time::LocalTimes local(utc);
  // The starts are equal down to the millisecond. Discrete groups are keyed by start and not by
  // session, so both share one group and neither replaces the other.
  const std::vector<BreathSessionStats> sessions{started_at("2024-03-10T23:30:00.250Z"),
                                                 started_at("2024-03-10T23:30:00.250Z", Ending::skipped)};
  const AggregationResult result = aggregate_by_period(sessions, DiscreteSession, local);
  ASSERT_EQ(result.period_groups.size(), 1u);
  EXPECT_EQ(result.period_groups.begin()->second.computed.session_count, 2u);
}

TEST(ReferenceDay, IsTodayOrTheLocalDateOfAnEarlierTo) {
  const time::Zone z = zone("America/New_York");
  time::LocalTimes local(z);
  const UtcInstant now = at("2024-03-15T03:00:00Z");  // 14 March, 23:00 local
  // The UTC date is already the 15th. Taking the day from it without the zone would be one day
  // ahead.
  EXPECT_EQ(reference_day(local, std::nullopt, now), local_days(2024y / March / 14));
  // This end is 15 March, 20:00 local, later than now. A range that reaches into the future does
  // not move the day past today.
  const AggregationDateFilter tomorrow{at("2024-03-01T00:00:00Z"), at("2024-03-16T00:00:00Z")};
  EXPECT_EQ(reference_day(local, tomorrow, now), local_days(2024y / March / 14));
  // `to` at local midnight of 10 March: the first day outside the range.
  const AggregationDateFilter past{at("2024-03-01T00:00:00Z"), at("2024-03-10T05:00:00Z")};
  // The result is the date of the end itself, not 9 March, the last day inside the range.
  EXPECT_EQ(reference_day(local, past, now), local_days(2024y / March / 10));
}

TEST(LocalMidnight, FollowsTheZonesChangesAtMidnight) {
  // 12 March 2023 has no 00:00 in Havana, so its first instant, 05:00Z, is taken. On 5 November
  // clocks go back from 01:00 to 00:00 and midnight comes twice, at 04:00Z and 05:00Z; the earlier
  // one counts, or the day would lose its first hour.
  EXPECT_EQ(local_midnight_utc(zone("America/Havana"), local_days(2023y / March / 12)), at("2023-03-12T05:00:00Z"));
  EXPECT_EQ(local_midnight_utc(zone("America/Havana"), local_days(2023y / November / 5)), at("2023-11-05T04:00:00Z"));
  EXPECT_EQ(local_midnight_utc(zone("Europe/Kaliningrad"), local_days(2024y / March / 11)), at("2024-03-10T22:00:00Z"));
  // The local date is written as it stands, with no shift to UTC, in the same form as the period
  // keys.
  EXPECT_EQ(local_date_text(local_days(2024y / March / 15)), "2024-03-15T00:00:00Z");
}

}  // namespace
}  // namespace tolvi::data::stats
