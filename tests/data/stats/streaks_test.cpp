/*
 * Checks how days of practice are joined into streaks and how progress towards today's goal is
 * worked out. Each row of the Walk table sends criteria, figures by day and a reference day
 * through build_streak_runs and then summarize_streaks, and compares the outcome as short strings
 * made by describe. Further tests cover the JSON of the result, the grouping of sessions into
 * local days and the search for the next required day. The TodaysProgress table compares the whole
 * JSON of a goal's progress with literal text.
 */
#include "data/stats/streaks.hpp"

#include <gtest/gtest.h>

#include "data/stats/sessions.hpp"
#include "platform/json/json.hpp"
#include "tests/support/named_case.hpp"

namespace tolvi::data::stats {
namespace {

using namespace std::chrono;
using settings::BreathCycles;
using settings::CompletionRate;
using settings::DynamicSkipDays;
using settings::FixedRestDays;
using settings::MinSessionCount;
using settings::SessionStreakCriteria;
using settings::Weekday;

// March 2024: Monday 4 to Sunday 10, Monday 11.
LocalDate march(unsigned day) { return local_days(2024y / March / day); }

// `completion` is the mean per session, while the stats hold a sum, hence the multiplication. By
// default a skipped session also counts as complete: sessions_of(0, 1) has a total of 1.0, and
// sessions_of(0, 1, 0.0) has 0.
StatsGroup sessions_of(std::uint64_t finished, std::uint64_t skipped = 0, double completion = 1.0) {
  AggregatedStats stats;
  stats.finished_session_count_total = finished;
  stats.skipped_session_count_total = skipped;
  stats.completion_total = completion * static_cast<double>(finished + skipped);
  return make_stats_group(stats);
}
const StatsGroup practiced = sessions_of(1);
// A day that has figures but no finished session, so it fails a minimum count of 1 and still meets
// a minimum of 0.
const StatsGroup skipped_only = sessions_of(0, 1);

// "P4" practiced on the 4th, "R5" a rest day with figures, "r5" one without; a run a string.
std::vector<std::string> describe(const std::vector<StreakRun>& runs) {
  std::vector<std::string> out;
  for (const auto& run : runs) {
    std::string text;
    for (const auto& day : run) {
      if (!text.empty()) text += ' ';
      // practiced() is asked first because std::get throws when the day holds another alternative
      // than RestDay.
      const char kind = day.practiced() ? 'P' : std::get<RestDay>(day).stats ? 'R' : 'r';
      // Only the day of the month is written, so days of different months would look alike; the
      // table keeps to one month.
      text += kind + std::to_string(static_cast<unsigned>(year_month_day(day.date()).day()));
    }
    out.push_back(text);
  }
  return out;
}
// The vector overload gives one string per run, so front() exists here. "none" stands for an
// absent run, which an empty string would not tell from a run without days.
std::string describe(const std::optional<StreakRun>& run) {
  return run ? describe(std::vector<StreakRun>{*run}).front() : "none";
}

using tolvi::case_names::PrintTo;

// `runs` is compared in order, the oldest run first; `current` and `longest` are "none" when there
// is no such run.
struct WalkCase {
  const char* name;
  SessionStreakCriteria criteria;
  DayFigures days;
  LocalDate reference_day;
  std::vector<std::string> runs;
  std::string current;
  std::string longest;
};

class Walk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(Walk, FindsTheRunsAndTheCurrentAndLongest) {
  const auto& c = GetParam();
  // Both steps need the same criteria and reference day, since the runs alone don't settle which
  // one is current. "P4 P5" is current on the 6th in TodayMayStillCome, but on the 9th
  // BudgetSpentClosesTheRun expects "none".
  const StreakAggregation result =
      summarize_streaks(build_streak_runs(c.criteria, c.days, c.reference_day), c.criteria, c.reference_day);
  EXPECT_EQ(describe(result.streaks.streaks), c.runs);
  EXPECT_EQ(describe(result.computed.current_streak), c.current);
  EXPECT_EQ(describe(result.computed.longest_streak), c.longest);
}

// Up to two unpracticed days in a week become rest days inside a run, whichever weekdays they are.
const SessionStreakCriteria dynamic2{MinSessionCount{1}, DynamicSkipDays{2}};
// Without a budget, one unpracticed day between two practiced ones splits them into two runs.
const SessionStreakCriteria dynamic0{MinSessionCount{1}, DynamicSkipDays{0}};
const SessionStreakCriteria weekends{MinSessionCount{1}, FixedRestDays{{Weekday::Sat, Weekday::Sun}}};
// No day is required here, so practice has nothing to start a run with and the result stays empty.
const SessionStreakCriteria every_day_rest{
    MinSessionCount{1},
    FixedRestDays{{Weekday::Mon, Weekday::Tue, Weekday::Wed, Weekday::Thu, Weekday::Fri, Weekday::Sat, Weekday::Sun}}};
const SessionStreakCriteria no_rest{MinSessionCount{1}, FixedRestDays{}};

// In BudgetSpentClosesTheRun the 6th, 7th and 8th are three unpracticed days against a budget of
// two, so the run closes and its trailing rest days are dropped. ClosingDropsOnlyTrailingRestDays
// keeps r5, because P6 follows it. The reference day itself costs nothing while it is unmet: on
// the 6th, "P4 P5" is still current. A target of 0 is met by any day with sessions, but not by a
// day without: in CountZeroTakesSkippedDays the 5th has no figures and does not appear as P5.
INSTANTIATE_TEST_SUITE_P(
    Dynamic, Walk,
    ::testing::Values(
        WalkCase{"BudgetSpentClosesTheRun",
                 dynamic2,
                 {{march(4), practiced}, {march(5), practiced}},
                 march(9),
                 {"P4 P5"},
                 "none",
                 "P4 P5"},
        WalkCase{"MondayStartsANewBudget",
                 dynamic2,
                 {{march(3), practiced}, {march(7), practiced}},
                 march(7),
                 {"P3", "P7"},
                 "P7",
                 "P7"},
        WalkCase{"TodayMayStillCome",
                 dynamic2,
                 {{march(4), practiced}, {march(5), practiced}, {march(6), skipped_only}},
                 march(6),
                 {"P4 P5"},
                 "P4 P5",
                 "P4 P5"},
        WalkCase{"YesterdaysRestDayEndsTheCurrentRun",
                 dynamic2,
                 {{march(4), practiced}},
                 march(6),
                 {"P4 r5"},
                 "P4 r5",
                 "P4 r5"},
        WalkCase{"UnmetDayIsARestDayWithItsFigures",
                 dynamic2,
                 {{march(4), practiced}, {march(5), skipped_only}, {march(6), practiced}},
                 march(6),
                 {"P4 R5 P6"},
                 "P4 R5 P6",
                 "P4 R5 P6"},
        WalkCase{
            "NoBudget", dynamic0, {{march(4), practiced}, {march(6), practiced}}, march(7), {"P4", "P6"}, "P6", "P6"},
        WalkCase{"ClosingDropsOnlyTrailingRestDays",
                 dynamic2,
                 {{march(4), practiced}, {march(6), practiced}},
                 march(10),
                 {"P4 r5 P6"},
                 "none",
                 "P4 r5 P6"},
        WalkCase{"TheLongerRunIsLongest",
                 dynamic0,
                 {{march(4), practiced}, {march(5), practiced}, {march(7), practiced}},
                 march(7),
                 {"P4 P5", "P7"},
                 "P7",
                 "P4 P5"},
        WalkCase{"RateZeroTakesAnyDayWithSessions",
                 {CompletionRate{0.0}, DynamicSkipDays{2}},
                 {{march(4), sessions_of(0, 1, 0.0)}},
                 march(4),
                 {"P4"},
                 "P4",
                 "P4"},
        WalkCase{"RateAboveOneIsNeverMet",
                 {CompletionRate{1.5}, DynamicSkipDays{2}},
                 {{march(4), practiced}},
                 march(4),
                 {},
                 "none",
                 "none"},
        WalkCase{"CountZeroTakesSkippedDays",
                 {MinSessionCount{0}, DynamicSkipDays{0}},
                 {{march(4), skipped_only}},
                 march(5),
                 {"P4"},
                 "P4",
                 "P4"},
        WalkCase{"CyclesZeroTakesAnyDayWithSessions",
                 {BreathCycles{0}, DynamicSkipDays{0}},
                 {{march(4), skipped_only}},
                 march(4),
                 {"P4"},
                 "P4",
                 "P4"},
        WalkCase{"NoSessions", dynamic2, {}, march(4), {}, "none", "none"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The 8th is a Friday and the 11th a Monday, so a weekend fills the gap between them without a
// budget. Whether the last run is current depends on the first required day after its last
// practice: after Friday the 8th that is Monday the 11th, the reference day, so
// PaddedUpToTheReferenceDay still has a current run. After Thursday the 7th it is Friday the 8th,
// which has passed by the 11th, so RequiredDayPassed has none. Practice on a Saturday starts no
// run by itself.
INSTANTIATE_TEST_SUITE_P(
    Fixed, Walk,
    ::testing::Values(
        WalkCase{"WeekendBridged",
                 weekends,
                 {{march(8), practiced}, {march(11), practiced}},
                 march(11),
                 {"P8 r9 r10 P11"},
                 "P8 r9 r10 P11",
                 "P8 r9 r10 P11"},
        WalkCase{"MissedFridayCloses",
                 weekends,
                 {{march(7), practiced}, {march(11), practiced}},
                 march(11),
                 {"P7", "P11"},
                 "P11",
                 "P11"},
        WalkCase{"SaturdayWithSessionsKeepsItsFigures",
                 weekends,
                 {{march(8), practiced}, {march(9), skipped_only}},
                 march(9),
                 {"P8 R9"},
                 "P8 R9",
                 "P8 R9"},
        WalkCase{"RestDayWithoutARunIsIgnored", weekends, {{march(9), practiced}}, march(9), {}, "none", "none"},
        WalkCase{"UnmetRequiredDayClosesAndIsInNoRun",
                 weekends,
                 {{march(4), practiced}, {march(5), skipped_only}, {march(6), practiced}},
                 march(6),
                 {"P4", "P6"},
                 "P6",
                 "P6"},
        WalkCase{"PaddedUpToTheReferenceDay",
                 weekends,
                 {{march(8), practiced}},
                 march(11),
                 {"P8 r9 r10"},
                 "P8 r9 r10",
                 "P8 r9 r10"},
        WalkCase{"RequiredDayPassed", weekends, {{march(7), practiced}}, march(11), {"P7"}, "none", "P7"},
        WalkCase{"EveryDayRestNeverRuns",
                 every_day_rest,
                 {{march(4), practiced}, {march(5), practiced}},
                 march(5),
                 {},
                 "none",
                 "none"},
        WalkCase{
            "NoRestDays", no_rest, {{march(4), practiced}, {march(6), practiced}}, march(6), {"P4", "P6"}, "P6", "P6"},
        // The fixed walk gives the reference day no grace; the closed run is still current.
        WalkCase{"UnmetTodayCloses",
                 weekends,
                 {{march(4), practiced}, {march(5), skipped_only}},
                 march(5),
                 {"P4"},
                 "P4",
                 "P4"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A week has seven days, so a budget of seven could never be spent, and a walk that trusted it
// would fill nearly three million days with rest days. The expected result is two runs of one day
// each. The second practiced day lies far after the reference day and still gets its run.
TEST(Walk, AllowedAboveSixCannotBridgeAGapWithoutEnd) {
  const SessionStreakCriteria seven{MinSessionCount{1}, DynamicSkipDays{7}};
  const DayFigures days{{march(4), practiced}, {local_days(9999y / December / 27), practiced}};
  const auto runs = build_streak_runs(seven, days, march(6));
  // Stops the test before the two lines below index runs that may not exist.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].size(), 1u);
  EXPECT_EQ(runs[1].size(), 1u);
}

TEST(Walk, StreakJsonIsTaggedByKind) {
  // With the 6th as reference day the only run is "P4 r5", which shows both kinds of day in one
  // JSON text.
  const StreakAggregation result =
      summarize_streaks(build_streak_runs(dynamic2, {{march(4), practiced}}, march(6)), dynamic2, march(6));
  // The practiced day's figures are taken from the serializer itself, so this test fixes the tags,
  // dates and nesting but not the format of the figures. A rest day without figures keeps the key,
  // with null.
  const std::string run = R"([{"kind":"practiced","date":"2024-03-04T00:00:00Z","stats":)" +
                          json::to_string(practiced) +
                          R"(},{"kind":"rest","date":"2024-03-05T00:00:00Z","stats":null}])";
  // The same run appears three times: in the list, as the current run and as the longest.
  EXPECT_EQ(json::to_string(result), R"({"streaks":{"streaks":[)" + run + R"(]},"computed":{"current_streak":)" + run +
                                         R"(,"longest_streak":)" + run + "}}");
  EXPECT_EQ(json::to_string(summarize_streaks({}, dynamic2, march(6))),
            R"({"streaks":{"streaks":[]},"computed":{"current_streak":null,"longest_streak":null}})");
}

TEST(DayFigures, EachLocalDateHasTheFiguresOfItsSessionsInWhateverOrderTheyCome) {
  const time::Zone z = testing::zone("America/New_York");
  time::LocalTimes local(z);
  // The two sessions of the 11th stand on either side of the one of the 10th, so grouping only
  // neighbouring sessions would fail. New York is four hours behind UTC on these dates, which
  // moves 03:30 UTC to the day before.
  const std::vector<BreathSessionStats> sessions{
      testing::started_at("2024-03-11T15:00:00Z"),
      testing::started_at("2024-03-11T03:30:00Z", testing::Ending::skipped),  // 10 March, 23:30 local
      testing::started_at("2024-03-11T16:00:00Z", testing::Ending::snoozed)};
  const DayFigures days = figures_by_day(sessions, local);
  ASSERT_EQ(days.size(), 2u);
  // The expected figures come from accumulating that day's sessions alone, so the test checks
  // which day a session goes to, not how figures are summed.
  EXPECT_EQ(days.at(march(10)), make_stats_group(accumulate_sessions(std::vector{sessions[1]})));
  EXPECT_EQ(days.at(march(11)), make_stats_group(accumulate_sessions(std::vector{sessions[0], sessions[2]})));
}

TEST(NextRequiredDay, LooksAWeekAhead) {
  const std::vector<Weekday> weekend{Weekday::Sat, Weekday::Sun};
  // From Friday the 8th the search passes the 9th and 10th and stops on Monday the 11th. It starts
  // on the day after the given one: Monday the 4th is itself required, yet the answer is the 5th.
  EXPECT_EQ(next_required_day(weekend, march(8)), march(11));
  EXPECT_EQ(next_required_day(weekend, march(4)), march(5));
  EXPECT_EQ(next_required_day({}, march(4)), march(5));
  const std::vector<Weekday> all{Weekday::Mon, Weekday::Tue, Weekday::Wed, Weekday::Thu,
                                 Weekday::Fri, Weekday::Sat, Weekday::Sun};
  // With all seven weekdays as rest days there is no answer, and the search must end with nullopt
  // instead of going on for ever.
  EXPECT_EQ(next_required_day(all, march(4)), std::nullopt);
}

struct ProgressCase {
  const char* name;
  settings::StreakMinCompletion goal;
  AggregatedStats today;
  std::string json;
};

class TodaysProgress : public ::testing::TestWithParam<ProgressCase> {};

// Progress is current divided by target, times 100 and at most 100. A target of 0 or less counts
// as reached, which also avoids the division.
TEST_P(TodaysProgress, IsCurrentOverTargetCapped) {
  EXPECT_EQ(json::to_string(todays_progress(GetParam().goal, GetParam().today)), GetParam().json);
}

// Unlike in sessions_of, `completion` is the day's sum, not its mean: figures(1, 1, 0, 1.5) has a
// mean of 0.75.
AggregatedStats figures(std::uint64_t finished, std::uint64_t skipped, std::uint64_t cycles, double completion) {
  AggregatedStats stats;
  stats.finished_session_count_total = finished;
  stats.skipped_session_count_total = skipped;
  stats.breath_cycle_count = cycles;
  stats.completion_total = completion;
  return stats;
}

// Two finished sessions of three give 66.67 percent, and the skipped one is not counted. Four of
// one would be 400 percent; only `progress` is capped, `current` stays 4. For a rate, current is
// the sum over finished and skipped sessions, 1.5 / 2 = 0.75, and 0.0 on a day without sessions.
INSTANTIATE_TEST_SUITE_P(
    Goals, TodaysProgress,
    ::testing::Values(ProgressCase{"FinishedSessionsOnly", MinSessionCount{3}, figures(2, 1, 0, 3.0),
                                   R"({"MinSessionCount":{"target":3,"current":2,"progress":66.66666666666666}})"},
                      ProgressCase{"CountZero", MinSessionCount{0}, figures(0, 0, 0, 0.0),
                                   R"({"MinSessionCount":{"target":0,"current":0,"progress":100.0}})"},
                      ProgressCase{"CyclesZero", BreathCycles{0}, figures(1, 0, 8, 1.0),
                                   R"({"BreathCycles":{"target":0,"current":8,"progress":100.0}})"},
                      ProgressCase{"CyclesHalfway", BreathCycles{16}, figures(1, 0, 8, 1.0),
                                   R"({"BreathCycles":{"target":16,"current":8,"progress":50.0}})"},
                      ProgressCase{"CountCapped", MinSessionCount{1}, figures(4, 0, 0, 4.0),
                                   R"({"MinSessionCount":{"target":1,"current":4,"progress":100.0}})"},
                      ProgressCase{"RateZero", CompletionRate{0.0}, figures(0, 0, 0, 0.0),
                                   R"({"CompletionRate":{"target":0.0,"current":0.0,"progress":100.0}})"},
                      ProgressCase{"RateNegative", CompletionRate{-0.5}, figures(1, 0, 0, 0.5),
                                   R"({"CompletionRate":{"target":-0.5,"current":0.5,"progress":100.0}})"},
                      ProgressCase{"RateWithoutSessions", CompletionRate{0.7}, figures(0, 0, 0, 0.0),
                                   R"({"CompletionRate":{"target":0.7,"current":0.0,"progress":0.0}})"},
                      ProgressCase{"RateMeanOfTodaysSessions", CompletionRate{1.0}, figures(1, 1, 0, 1.5),
                                   R"({"CompletionRate":{"target":1.0,"current":0.75,"progress":75.0}})"},
                      ProgressCase{"RateAboveOneNeverReached", CompletionRate{1.5}, figures(1, 0, 0, 1.0),
                                   R"({"CompletionRate":{"target":1.5,"current":1.0,"progress":66.66666666666666}})"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace tolvi::data::stats
