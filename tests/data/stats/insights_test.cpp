/*
 * Feeds small hand-built session lists to compute_insights and compares the resulting figures
 * exactly, doubles included. The fixture fixes the two things the result depends on besides the
 * sessions: the New York zone, which turns UTC instants into local dates and hours, and the
 * reference day, 15 March 2024. The tests go from the empty list through spans, hours and weekdays
 * to the breathing ratios and their zero denominators.
 */
#include "data/stats/insights.hpp"

#include <gtest/gtest.h>

#include "data/stats/sessions.hpp"
#include "platform/json/json.hpp"

namespace tolvi::data::stats {
namespace {

using namespace testing;
using namespace std::chrono;

struct Insights : ::testing::Test {
  time::Zone zone = testing::zone("America/New_York");
  time::LocalTimes local{zone};
  LocalDate today = local_days(2024y / March / 15);

  // Without a start the span begins at the earliest session's local date; with one it begins
  // there, even when no session exists.
  StatsInsights of(const std::vector<BreathSessionStats>& sessions, std::optional<LocalDate> start = std::nullopt) {
    return compute_insights(sessions, start, today, local);
  }
};

TEST_F(Insights, NoSessionsWithoutAFilterAreAllZero) {
  // Pins the key names and their order as well as the values. The averages and ratios have nothing
  // to divide by here and must come out as 0.0.
  EXPECT_EQ(json::to_string(of({})),
            R"({"totals":)" + json::to_string(StatsGroup{}) +
                R"(,"total_breathing_seconds":0.0,"avg_session_seconds":0.0,"longest_session_seconds":0.0,)"
                R"("avg_breaths_per_session":0.0,"first_session_date":null,"exhale_inhale_ratio":0.0,)"
                R"("avg_breath_seconds":0.0,"breaths_per_minute":0.0,)"
                R"("time_of_day":{"morning":0,"afternoon":0,"evening":0,"night":0},)"
                R"("weekday_counts":[0,0,0,0,0,0,0],"active_days":0,"span_days":0,"consistency":0.0,)"
                R"("partial_completion_avg":0.0})");
}

TEST_F(Insights, AFilterWithoutSessionsSpansFromItsStart) {
  // Both ends count: 9 to 15 March is seven days.
  const StatsInsights insights = of({}, today - days(6));
  EXPECT_EQ(insights.span_days, 7u);
  EXPECT_EQ(insights.consistency, 0.0);
  // Counting from 18 back to 15 March would give -2, so the span has a floor of one day.
  EXPECT_EQ(of({}, today + days(3)).span_days, 1u) << "a start after the reference day spans one day";
}

TEST_F(Insights, SpanAndConsistency) {
  EXPECT_EQ(of({started_at("2024-03-15T14:00:00Z")}).span_days, 1u);
  EXPECT_EQ(of({started_at("2024-03-15T14:00:00Z")}).consistency, 1.0);
  // The two sessions of 6 March share a date, leaving three active days. The span runs from 6 to
  // 15 March, ten days, so the consistency is 3 / 10.
  const StatsInsights three_dates = of({started_at("2024-03-15T14:00:00Z"), started_at("2024-03-10T14:00:00Z"),
                                        started_at("2024-03-06T14:00:00Z"), started_at("2024-03-06T15:00:00Z")});
  EXPECT_EQ(three_dates.active_days, 3u);
  // The repeated date is split by another one, so comparing only neighbouring sessions would
  // wrongly count three.
  EXPECT_EQ(
      of({started_at("2024-03-15T14:00:00Z"), started_at("2024-03-10T14:00:00Z"), started_at("2024-03-15T15:00:00Z")})
          .active_days,
      2u)
      << "a date met again counts once";
  EXPECT_EQ(three_dates.span_days, 10u);
  EXPECT_EQ(three_dates.consistency, 0.3);
  // Sessions dated after the reference day.
  const StatsInsights ahead = of({started_at("2024-03-20T14:00:00Z"), started_at("2024-03-21T14:00:00Z")});
  // Two active days over a span held at one day would give 2.0; the consistency is capped at 1.0.
  EXPECT_EQ(ahead.span_days, 1u);
  EXPECT_EQ(ahead.consistency, 1.0);
}

TEST_F(Insights, TimeOfDayBoundaries) {
  // New York is at UTC-4 from 10 March 2024.
  struct Case {
    const char* started;
    TimeOfDay expected;
  };
  // Each pair sits one second either side of a local boundary: 05:00, 12:00, 17:00 and 22:00.
  // 09:00Z is 05:00 local, the first second of morning. The counts stand in the order morning,
  // afternoon, evening, night.
  for (const Case& c : {Case{"2024-03-14T08:59:59Z", {0, 0, 0, 1}}, Case{"2024-03-14T09:00:00Z", {1, 0, 0, 0}},
                        Case{"2024-03-14T15:59:59Z", {1, 0, 0, 0}}, Case{"2024-03-14T16:00:00Z", {0, 1, 0, 0}},
                        Case{"2024-03-14T20:59:59Z", {0, 1, 0, 0}}, Case{"2024-03-14T21:00:00Z", {0, 0, 1, 0}},
                        Case{"2024-03-15T01:59:59Z", {0, 0, 1, 0}}, Case{"2024-03-15T02:00:00Z", {0, 0, 0, 1}}}) {
    EXPECT_EQ(of({started_at(c.started)}).time_of_day, c.expected) << c.started;
  }
}

TEST_F(Insights, SundayEveningIsSundayAndNightThoughMondayInUtc) {
  const StatsInsights insights = of({started_at("2024-03-11T03:30:00Z")});  // Sunday 10 March, 23:30 local
  // Sunday is the last slot of the week; taking the weekday from the UTC date would count Monday.
  EXPECT_EQ(insights.weekday_counts, (std::vector<std::uint64_t>{0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(insights.time_of_day, (TimeOfDay{0, 0, 0, 1}));
}

TEST_F(Insights, BreathingTimeRhythmAndPartialCompletion) {
  const std::vector<BreathSessionStats> sessions{
      session({box_breathing(all_done)}, Ending::finished, "2024-03-14T12:00:00.500Z"),
      session({{{{Type::countdown, 10000, 1.0},
                 {Type::inhale, 4000, 1.0},
                 {Type::exhale, 4000, 0.5},
                 {Type::hold_out, 4000, 0.0}}}},
              Ending::skipped, "2024-03-13T12:00:00Z"),
      session({{{{Type::inhale, 4000, 0.625}}}}, Ending::snoozed, "2024-03-15T12:00:00Z")};
  const StatsInsights insights = of(sessions);
  // 128 + (4 + 2 + 0) + 3 (2.5 rounded away from zero); countdowns count for nothing.
  EXPECT_EQ(insights.total_breathing_seconds, 137.0);
  // The cut-short sessions count in the divisor too.
  EXPECT_EQ(insights.avg_session_seconds, 137.0 / 3);
  EXPECT_EQ(insights.longest_session_seconds, 128.0);
  // The 8 breaths are the box session's rounds. The other two sessions also inhale, but their
  // exhale is cut short or absent, so they add none.
  EXPECT_EQ(insights.avg_breaths_per_session, 8.0 / 3);
  // The earliest start, although it stands second in the list.
  EXPECT_EQ(insights.first_session_date, at("2024-03-13T12:00:00Z"));
  // Exhaling is 32 + 2 s, inhaling 32 + 4 + 3 s.
  EXPECT_EQ(insights.exhale_inhale_ratio, 34.0 / 39.0);
  EXPECT_EQ(insights.avg_breath_seconds, 137.0 / 8);
  EXPECT_EQ(insights.breaths_per_minute, 60.0 / (137.0 / 8));
  // The finished session stays out of this average. The snoozed one gives 0.625, not 3 / 4, so the
  // rounding of seconds does not enter here.
  EXPECT_EQ(insights.partial_completion_avg, (0.5 + 0.625) / 2);
  EXPECT_EQ(insights.totals, make_stats_group(accumulate_sessions(sessions)));
}

TEST_F(Insights, ZeroCasesOfTheRatios) {
  // A whole exhale without an inhale makes no breath, so both the ratio and the breath length
  // would divide by zero.
  const StatsInsights holds_only = of({session({{{{Type::hold_in, 4000, 1.0}, {Type::exhale, 4000, 1.0}}}})});
  EXPECT_EQ(holds_only.exhale_inhale_ratio, 0.0) << "no inhaling";
  EXPECT_EQ(holds_only.avg_breath_seconds, 0.0) << "no cycle";
  EXPECT_EQ(holds_only.breaths_per_minute, 0.0);
  EXPECT_EQ(holds_only.partial_completion_avg, 0.0) << "only finished sessions";
  const StatsInsights skipped = of({session(
      {{{{Type::inhale, 1000, 1.0}, {Type::exhale, 1000, 0.5}, {Type::hold_out, 1000, 0.0}}}}, Ending::skipped)});
  EXPECT_EQ(skipped.partial_completion_avg, 0.5);
}

}  // namespace
}  // namespace tolvi::data::stats
