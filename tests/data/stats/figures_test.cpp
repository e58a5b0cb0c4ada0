/*
 * Checks the figures computed from sessions. Each session adds its mean phase completion, its
 * ending, its full breath cycles and its rounded seconds per kind of phase to one AggregatedStats;
 * make_stats_group then adds the session count and the average completion. Since these are plain
 * sums, the figures of separate groups can be added with += and give the same as all their
 * sessions together. Doubles are compared exactly throughout, so a change in the order or rounding
 * of the arithmetic can fail these tests.
 */
#include "data/stats/figures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "data/stats/sessions.hpp"
#include "platform/json/json.hpp"
#include "tests/support/named_case.hpp"

namespace tolvi::data::stats {
namespace {

using namespace testing;

// The vector parameter lets a test pass a braced list of sessions in place.
AggregatedStats of(std::vector<BreathSessionStats> sessions) { return accumulate_sessions(sessions); }

TEST(SessionFigures, NoSessionsGiveZeros) {
  const StatsGroup group = make_stats_group(of({}));
  // With no sessions the average must be 0 and not the result of 0 / 0, which would be NaN and
  // equal to nothing.
  EXPECT_EQ(group, StatsGroup{});
  EXPECT_EQ(json::to_string(group),
            R"({"stats":{"completion_total":0.0,"finished_session_count_total":0,"skipped_session_count_total":0,)"
            R"("snoozed_session_count_total":0,"breath_cycle_count":0,"inhalation_seconds_total":0.0,)"
            R"("in_hold_seconds_total":0.0,"exhalation_seconds_total":0.0,"out_hold_seconds_total":0.0},)"
            R"("computed":{"session_count":0,"completion_rate":0.0}})");
}

using tolvi::case_names::PrintTo;

// The expected values stand in the order of the JSON above: completion, then finished, skipped and
// snoozed endings, cycles, and the seconds of inhaling, holding in, exhaling and holding out.
struct FigureCase {
  const char* name;
  std::vector<BreathSessionStats> sessions;
  AggregatedStats expected;
};

class Accumulate : public ::testing::TestWithParam<FigureCase> {};

// Countdowns count in none of the figures except the session's ending. The first inhale or exhale
// of a sequence fixes the start kind, and a completed phase of the opposite kind closes a cycle.
// Rates of 0.5, 0.999 and 1.5 close none.
TEST_P(Accumulate, SumsCompletionEndingsCyclesAndSeconds) { EXPECT_EQ(of(GetParam().sessions), GetParam().expected); }

// Skipped during the third exhale.
const auto skipped_in_third_exhale = [](int round, int phase) {
  // Rounds and phases count from 0, so round 2, phase 2 is the third exhale. Over eight rounds of
  // four phases the rates add up to 8 + 2 + 0.4 = 10.4, the 10.4 / 32 expected below.
  if (round < 2 || (round == 2 && phase < 2)) return 1.0;
  return round == 2 && phase == 2 ? 0.4 : 0.0;
};

// Seconds are rounded for each phase: a 2 s hold at 0.25 is 0.5 s and counts as 1, while 999 ms at
// 0.5 is 0.4995 s and counts as 0. In the skipped session the exhales give 4 + 4 + 1.6, the last
// rounded to 2, so 10. A rate of 1.5 is not capped and raises completion to 1.25. In the case with
// two sequences each closes one cycle; keeping inhale as the start kind for the second would count
// both its exhales and give 3.
INSTANTIATE_TEST_SUITE_P(
    Sessions, Accumulate,
    ::testing::Values(
        FigureCase{"NoSequencesStillCountsItsEnding", {session({}, Ending::snoozed)}, {0.0, 0, 0, 1, 0, 0, 0, 0, 0}},
        FigureCase{"CountdownsOnlyChangeNothing",
                   {session({{{{Type::countdown, 3000, 1.0}, {Type::countdown, 7000, 0.5}}}}, Ending::skipped)},
                   {0.0, 0, 1, 0, 0, 0, 0, 0, 0}},
        FigureCase{"HalfAwayFromZeroAndOneCycle",
                   {session({{{{Type::inhale, 4000, 1.0}, {Type::hold_in, 2000, 0.25}, {Type::exhale, 4000, 1.0}}}})},
                   {0.75, 1, 0, 0, 1, 4, 1, 4, 0}},
        FigureCase{"FinishedBoxBreathing", {session({box_breathing(all_done)})}, {1.0, 1, 0, 0, 8, 32, 32, 32, 32}},
        FigureCase{"SkippedInTheThirdExhale",
                   {session({box_breathing(skipped_in_third_exhale)}, Ending::skipped)},
                   {10.4 / 32, 0, 1, 0, 2, 12, 12, 10, 8}},
        FigureCase{"RoundingOfPhaseSeconds",
                   {session({{{{Type::inhale, 2500, 1.0},
                               {Type::hold_in, 1499, 1.0},
                               {Type::hold_out, 999, 0.5},
                               {Type::exhale, 1000, 0.999}}}})},
                   {(1.0 + 1.0 + 0.5 + 0.999) / 4, 1, 0, 0, 0, 3, 1, 1, 0}},
        FigureCase{"StartKindExhaleCountsInhales",
                   {session({{{{Type::countdown, 1000, 1.0},
                               {Type::hold_in, 1000, 1.0},
                               {Type::exhale, 1000, 1.0},
                               {Type::inhale, 1000, 1.0}}}})},
                   {1.0, 1, 0, 0, 1, 1, 1, 1, 0}},
        FigureCase{"HalfDoneExhaleIsNoCycle",
                   {session({{{{Type::inhale, 1000, 1.0}, {Type::exhale, 1000, 0.5}}}})},
                   {0.75, 1, 0, 0, 0, 1, 0, 1, 0}},
        FigureCase{"RateAboveOneIsNoCycle",
                   {session({{{{Type::inhale, 1000, 1.0}, {Type::exhale, 1000, 1.5}}}})},
                   {1.25, 1, 0, 0, 0, 1, 0, 2, 0}},
        FigureCase{"HoldsOnlyNoCycle",
                   {session({{{{Type::hold_in, 1000, 1.0}, {Type::hold_out, 1000, 1.0}}}})},
                   {1.0, 1, 0, 0, 0, 0, 1, 0, 1}},
        FigureCase{"StartKindDoesNotCarryOver",
                   {session({{{{Type::inhale, 1000, 1.0}, {Type::exhale, 1000, 1.0}, {Type::inhale, 1000, 1.0}}},
                             {{{Type::exhale, 1000, 1.0}, {Type::inhale, 1000, 1.0}, {Type::exhale, 1000, 1.0}}}})},
                   {1.0, 1, 0, 0, 2, 3, 0, 3, 0}},
        FigureCase{
            "TwoSessions",
            {session({{{{Type::inhale, 1000, 1.0}}}}), session({{{{Type::inhale, 1000, 0.5}}}}, Ending::snoozed)},
            {1.5, 1, 0, 1, 0, 2, 0, 0, 0}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(SessionFigures, PhaseSecondsRoundAsTheMathsLibraryDoes) {
  // The values sit where a shortcut for rounding goes wrong. 0.49999999999999994 is the last
  // double below 0.5: adding 0.5 and cutting off gives 1, but std::round gives 0. The huge ones
  // have no fraction left to round.
  std::vector<double> rates{0.0,
                            -0.0,
                            0.5,
                            -0.5,
                            0.25,
                            0.625,
                            -0.625,
                            0.4995,
                            0.999,
                            1.0,
                            1.5,
                            -1.5,
                            0.1,
                            1e-300,
                            0.49999999999999994,
                            0.30000000000000004,
                            1e16,
                            -1e16,
                            1e300,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::denorm_min()};
  // Steps of 1/64 from -1.484375 to 1.609375 are exact in binary, so many products land precisely
  // on a half, on both sides of zero.
  for (int i = 1; i < 200; ++i) rates.push_back(i / 64.0 - 1.5);
  // The large durations are 2^52 - 1, 2^53 + 1 and 2^64 - 1. The last two have no exact double, so
  // the conversion has to round as the expected value does.
  for (std::uint64_t ms : {0ull, 1ull, 500ull, 999ull, 1000ull, 1499ull, 2500ull, 4000ull, 4503599627370495ull,
                           9007199254740993ull, 18446744073709551615ull}) {
    for (double rate : rates) {
      // Dividing before multiplying is part of what is compared; the other order can round
      // differently in the last bit.
      const double expected = std::round(static_cast<double>(ms) / 1000.0 * rate);
      const double seconds = phase_seconds({Type::inhale, ms, rate});
      // 0 ms at an infinite rate is NaN, which is unequal even to itself and needs its own check.
      if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(seconds)) << ms << " at " << rate;
      } else {
        EXPECT_EQ(seconds, expected) << ms << " at " << rate;
        // 0.0 and -0.0 compare equal, so the sign is checked apart. For instance 1 ms at -0.5
        // rounds to -0.0.
        EXPECT_EQ(std::signbit(seconds), std::signbit(expected)) << ms << " at " << rate;
      }
    }
  }
}

TEST(SessionFigures, TheRateIsPerSession) {
  const StatsGroup group =
      make_stats_group(of({session({{{{Type::inhale, 1000, 1.0}}}}), session({{{{Type::inhale, 1000, 0.5}}}})}));
  // The completions 1.0 and 0.5 are divided by the two sessions, giving 0.75.
  EXPECT_EQ(group.computed, (ComputedStats{2, 0.75}));
}

TEST(SessionFigures, SumsOfGroupsAreTheFiguresOfAllTheirSessions) {
  const std::vector<BreathSessionStats> first{session({box_breathing(all_done)}),
                                              session({box_breathing(skipped_in_third_exhale)}, Ending::skipped)};
  // This session starts with an exhale, so its inhale closes the cycle, and the second group adds
  // to every kind of total the sum is compared on except the holds.
  const std::vector<BreathSessionStats> second{session({{{{Type::exhale, 3000, 1.0}, {Type::inhale, 3000, 1.0}}}})};
  AggregatedStats sum = of(first);
  sum += of(second);
  std::vector<BreathSessionStats> all = first;
  all.insert(all.end(), second.begin(), second.end());
  EXPECT_EQ(sum, of(all));
  // The three completions are added in session order and divided once at the end. Averaging the
  // averages of the two groups would give the single session of the second as much weight as both
  // of the first.
  EXPECT_EQ(make_stats_group(sum).computed.completion_rate, (1.0 + 10.4 / 32 + 1.0) / 3);
}

}  // namespace
}  // namespace tolvi::data::stats
