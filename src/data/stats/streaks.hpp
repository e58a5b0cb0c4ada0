#pragma once
// Streaks: unbroken runs of local days on which the user met the daily goal, with some days
// bridged as rest days, and today's progress towards that goal.
//
// A day qualifies when it has sessions and meets `min_completion`: a mean completion of at least
// the rate, at least n full breath cycles, or at least n finished sessions. `break_days` picks the
// walk:
// - DynamicSkipDays: every date from the first with sessions to the later of the last and the
//   reference day; a day that does not qualify becomes a rest day of a started run (the reference
//   day excepted: today may still come) and spends one of the week's `allowed` skips (Monday
//   starts a new week; more than 6 counts as 6, since a week has seven days); a spent budget
//   closes the run. A run still open at the end is kept whole when it reaches the reference day or
//   the day before.
// - FixedRestDays: only the dates with sessions; listed weekdays never break a run (they are rest
//   days, with their figures when they have sessions), any other day must qualify. A gap holding
//   a required day closes the run. An open run is kept, padded with rest days up to the
//   reference day, while its next required day has not passed.
// Closing a run drops its trailing rest days, and the run itself unless a practiced day is left.
#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "data/stats/calendar.hpp"
#include "data/stats/figures.hpp"
#include "data/stats/session_records.hpp"
#include "settings/streak.hpp"

namespace tolvi::data::stats {

struct PracticedDay {
  LocalDate date;
  StatsGroup stats;
  friend bool operator==(const PracticedDay&, const PracticedDay&) = default;
};
struct RestDay {
  LocalDate date;
  std::optional<StatsGroup> stats;  // none: the date has no sessions
  friend bool operator==(const RestDay&, const RestDay&) = default;
};
struct StreakDay : std::variant<PracticedDay, RestDay> {
  using variant::variant;
  LocalDate date() const;
  bool practiced() const { return index() == 0; }
};
// Ascending dates.
using StreakRun = std::vector<StreakDay>;

struct StreakRuns {
  std::vector<StreakRun> streaks;  // oldest first
};
struct StreakComputed {
  std::optional<StreakRun> current_streak;
  std::optional<StreakRun> longest_streak;  // the most entries; of equal runs the later
};
struct StreakAggregation {
  StreakRuns streaks;
  StreakComputed computed;
};

using DayFigures = std::map<LocalDate, StatsGroup>;

// The figures of each local date that has sessions, summed as the sessions are handed over.
class DaySums {
 public:
  explicit DaySums(time::LocalTimes& local) : local_(&local) {}
  DaySums(DaySums&&) = default;
  DaySums(const DaySums&) = delete;

  void add(const SessionView& session);
  // The figures so far; the sums start again empty.
  DayFigures take();

 private:
  time::LocalTimes* local_;
  DayFigures days_;  // `computed` is filled in by take()
  // Sessions come in time order, several to a day: the last day's sums, kept.
  LocalDate last_day_;
  AggregatedStats* last_ = nullptr;
};

DayFigures figures_by_day(std::span<const BreathSessionStats> sessions, time::LocalTimes& local);

std::vector<StreakRun> build_streak_runs(const settings::SessionStreakCriteria& criteria, const DayFigures& figures,
                                         LocalDate reference_day);
// The first of the next seven dates after `date` whose weekday is not a rest day.
std::optional<LocalDate> next_required_day(std::span<const settings::Weekday> rest_days, LocalDate date);
bool is_today_or_yesterday(LocalDate reference_day, const StreakRun& run);
// The index of the current run: only the last run can be.
std::optional<std::size_t> find_current_streak(std::span<const StreakRun> runs,
                                               const settings::SessionStreakCriteria& criteria,
                                               LocalDate reference_day);
StreakAggregation summarize_streaks(std::vector<StreakRun> runs, const settings::SessionStreakCriteria& criteria,
                                    LocalDate reference_day);

// Today's progress, under the goal's own name: {"MinSessionCount": {"target": 3, "current": 2,
// "progress": 66.66…}}. Progress is current / target * 100, at most 100, and 100 for a target of
// 0 (for a rate: of 0 or less, and never below 0).
struct CountProgress {
  std::uint64_t target = 0;
  std::uint64_t current = 0;
  double progress = 0.0;
  friend bool operator==(const CountProgress&, const CountProgress&) = default;
};
struct RateProgress {
  double target = 0.0;
  double current = 0.0;  // today's mean session completion, 0 without sessions
  double progress = 0.0;
  friend bool operator==(const RateProgress&, const RateProgress&) = default;
};
// In the order of settings::StreakMinCompletion: CompletionRate, BreathCycles, MinSessionCount.
// Two alternatives share a type, so a value is made by naming its alternative:
// StreakCriteriaProgress(std::in_place_index<StreakCriteriaProgress::breath_cycles>, CountProgress{…}).
struct StreakCriteriaProgress : std::variant<RateProgress, CountProgress, CountProgress> {
  using variant::variant;
  static constexpr std::size_t completion_rate = 0;
  static constexpr std::size_t breath_cycles = 1;
  static constexpr std::size_t min_session_count = 2;
};

StreakCriteriaProgress todays_progress(const settings::StreakMinCompletion& goal, const AggregatedStats& today);

constexpr auto json_form(json::For<PracticedDay>) {
  return json::record<PracticedDay>("PracticedDay", json::field("date", &PracticedDay::date),
                                    json::field("stats", &PracticedDay::stats));
}
constexpr auto json_form(json::For<RestDay>) {
  return json::record<RestDay>("RestDay", json::field("date", &RestDay::date), json::field("stats", &RestDay::stats));
}
constexpr auto json_form(json::For<StreakDay>) {
  return json::internally_tagged<StreakDay>("StreakDay", "kind", {"practiced", "rest"});
}
constexpr auto json_form(json::For<StreakRuns>) {
  return json::record<StreakRuns>("StreakRuns", json::field("streaks", &StreakRuns::streaks));
}
constexpr auto json_form(json::For<StreakComputed>) {
  return json::record<StreakComputed>("StreakComputed", json::field("current_streak", &StreakComputed::current_streak),
                                      json::field("longest_streak", &StreakComputed::longest_streak));
}
constexpr auto json_form(json::For<StreakAggregation>) {
  return json::record<StreakAggregation>("StreakAggregation", json::field("streaks", &StreakAggregation::streaks),
                                         json::field("computed", &StreakAggregation::computed));
}
constexpr auto json_form(json::For<CountProgress>) {
  using P = CountProgress;
  return json::record<P>("CountProgress", json::field("target", &P::target), json::field("current", &P::current),
                         json::field("progress", &P::progress));
}
constexpr auto json_form(json::For<RateProgress>) {
  using P = RateProgress;
  return json::record<P>("RateProgress", json::field("target", &P::target), json::field("current", &P::current),
                         json::field("progress", &P::progress));
}
constexpr auto json_form(json::For<StreakCriteriaProgress>) {
  return json::externally_tagged<StreakCriteriaProgress>({"CompletionRate", "BreathCycles", "MinSessionCount"});
}

}  // namespace tolvi::data::stats
