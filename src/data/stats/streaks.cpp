/*
 * Turns sessions into streaks in three steps: DaySums adds them up by local day, a walk over those
 * days builds the runs, and `summarize_streaks` picks the current and the longest.
 * `build_streak_runs` chooses the walk, and both walks collect through Runs, which holds one open
 * run and the finished ones. The later steps need the same criteria and reference day as the walk,
 * since they judge the last run by the same rules. `todays_progress` stands apart and works from
 * one day's sums.
 */
#include "data/stats/streaks.hpp"

#include <algorithm>
#include <utility>

namespace tolvi::data::stats {
namespace {

using settings::Weekday;
using std::chrono::days;

// The page offers 0 to 6; with more, a run could bridge a gap of any length.
constexpr std::uint64_t most_skips_per_week = 6;

// The rate is read from `computed`, so the figures must have gone through `DaySums::take` first.
// With a count goal of 0, any day that has an entry qualifies.
bool qualifies(const settings::StreakMinCompletion& goal, const StatsGroup& day) {
  return std::visit(
      [&](const auto& g) {
        using G = std::decay_t<decltype(g)>;
        if constexpr (std::is_same_v<G, settings::CompletionRate>) {
          return day.computed.completion_rate >= g.value;
        } else if constexpr (std::is_same_v<G, settings::BreathCycles>) {
          return day.stats.breath_cycle_count >= g.value;
        } else {
          return day.stats.finished_session_count_total >= g.value;
        }
      },
      static_cast<const settings::StreakMinCompletion::variant&>(goal));
}

// The cast relies on Weekday numbering its days from Monday, in the order `weekday_from_monday`
// uses.
Weekday weekday_of(LocalDate date) { return static_cast<Weekday>(weekday_from_monday(date)); }

bool is_rest_day(std::span<const Weekday> rest_days, LocalDate date) {
  return std::ranges::find(rest_days, weekday_of(date)) != rest_days.end();
}

std::optional<StatsGroup> figures_of(const DayFigures& figures, LocalDate date) {
  auto found = figures.find(date);
  if (found == figures.end()) return std::nullopt;
  return found->second;
}

// Collects the runs of one walk. At most one run is open, and an empty current run means none is,
// which the walks test before adding rest days so that a run starts with a practiced day.
class Runs {
 public:
  StreakRun& current() { return current_; }
  void append(StreakDay day) { current_.push_back(day); }
  // Trailing rest days go; a run with a practiced day left is kept.
  void close() {
    while (!current_.empty() && !current_.back().practiced()) current_.pop_back();
    keep();
  }
  // Kept as it is.
  void keep() {
    if (!current_.empty()) runs_.push_back(std::move(current_));
    // A moved-from vector has no promised content, so it is emptied before the next run starts in
    // it.
    current_.clear();
  }
  std::vector<StreakRun> take() { return std::move(runs_); }

 private:
  StreakRun current_;
  std::vector<StreakRun> runs_;
};

std::vector<StreakRun> dynamic_walk(const settings::StreakMinCompletion& goal, std::uint64_t allowed,
                                    const DayFigures& figures, LocalDate reference_day) {
  // The first and last dates are read below, which an empty map does not have.
  if (figures.empty()) return {};
  allowed = std::min(allowed, most_skips_per_week);
  // Going on to the reference day lets missed days after the last session spend skips as well.
  const LocalDate end = std::max(figures.rbegin()->first, reference_day);
  Runs runs;
  std::uint64_t skips = 0;
  for (LocalDate date = figures.begin()->first; date <= end; date += days(1)) {
    if (runs.current().empty()) {
      // Without a run (and so with no skips counted) the days without sessions change nothing.
      auto next = figures.lower_bound(date);
      if (next == figures.end()) break;
      // Cannot pass `end`, which is no earlier than the last date with sessions.
      date = next->first;
    }
    // Comes before the day is judged, so a missed Monday is charged to the new week.
    if (weekday_of(date) == Weekday::Mon) skips = 0;
    const std::optional<StatsGroup> day = figures_of(figures, date);
    if (day && qualifies(goal, *day)) {
      runs.append(PracticedDay{date, *day});
    } else if (!runs.current().empty() && date != reference_day) {
      // Keeps the figures of a day that had sessions but fell short of the goal.
      runs.append(RestDay{date, day});
      ++skips;
    }
    // With 1 allowed, Monday practiced and Tuesday and Wednesday missed, Wednesday raises `skips`
    // to 2 and the run closes, trimmed back to Monday. With 0 allowed the first missed day closes
    // it.
    if (skips > allowed) {
      runs.close();
      skips = 0;
    }
  }
  // The last entry may be a rest day. With 2 allowed, Monday practiced, Tuesday missed and
  // Wednesday the reference day without sessions, the run ends on Tuesday and is kept as Monday
  // and Tuesday.
  if (!runs.current().empty() && is_today_or_yesterday(reference_day, runs.current())) {
    runs.keep();
  } else {
    runs.close();
  }
  return runs.take();
}

// Both ends are left out. The dates between have no sessions, because the walk goes through the
// dates with sessions in order and `after` is the latest one it has handled.
void append_rest_days_between(Runs& runs, LocalDate after, LocalDate before) {
  for (LocalDate date = after + days(1); date < before; date += days(1)) runs.append(RestDay{date, std::nullopt});
}

std::vector<StreakRun> fixed_walk(const settings::StreakMinCompletion& goal, std::span<const Weekday> rest_days,
                                  const DayFigures& figures, LocalDate reference_day) {
  Runs runs;
  for (const auto& [date, day] : figures) {
    if (!runs.current().empty()) {
      const LocalDate last = runs.current().back().date();
      const auto required = next_required_day(rest_days, last);
      // With Saturday and Sunday as rest days and Friday practiced, the next required day is
      // Monday. A session on Monday bridges the weekend with two rest days; if the next one is on
      // Tuesday, the run closes and Tuesday is then judged as a possible new start.
      if (required && *required >= date) {
        append_rest_days_between(runs, last, date);
      } else {
        runs.close();
      }
    }
    // Tested before the goal, so a listed weekday never counts as practiced and never starts a
    // run, however much was done on it.
    if (is_rest_day(rest_days, date)) {
      if (!runs.current().empty()) runs.append(RestDay{date, day});
    } else if (qualifies(goal, day)) {
      runs.append(PracticedDay{date, day});
    } else {
      runs.close();
    }
  }
  if (!runs.current().empty()) {
    const LocalDate last = runs.current().back().date();
    const auto required = next_required_day(rest_days, last);
    // With the same weekend, Friday practiced and Sunday the reference day, Monday has not passed,
    // so Saturday is added and the run kept. The reference day itself gets no entry.
    if (required && *required >= reference_day) {
      append_rest_days_between(runs, last, reference_day);
      runs.keep();
    } else {
      runs.close();
    }
  }
  return runs.take();
}

double count_progress(std::uint64_t current, std::uint64_t target) {
  if (target == 0) return 100.0;
  // Divided as doubles, since whole numbers would give 0 for 2 of 3. 5 of 4 comes to 125 and is
  // cut to 100.
  return std::min(static_cast<double>(current) / static_cast<double>(target) * 100.0, 100.0);
}

}  // namespace

LocalDate StreakDay::date() const {
  return std::visit([](const auto& day) { return day.date; }, static_cast<const variant&>(*this));
}

void DaySums::add(const SessionView& session) {
  const LocalDate day = local_->local_day(session.started_date.seconds());
  // Only saves a map lookup; sessions in another order give the same sums. The kept pointer stays
  // good because a std::map does not move its elements when others are added.
  if (last_ == nullptr || last_day_ != day) {
    last_ = &days_[day].stats;
    last_day_ = day;
  }
  add_session(*last_, session);
}

DayFigures DaySums::take() {
  for (auto& [date, group] : days_) group = make_stats_group(group.stats);
  // The pointer leads into the map about to be given away; null makes the next `add` look its day
  // up afresh.
  last_ = nullptr;
  return std::exchange(days_, {});
}

DayFigures figures_by_day(std::span<const BreathSessionStats> sessions, time::LocalTimes& local) {
  DaySums sums(local);
  for (const auto& session : sessions) sums.add(session);
  return sums.take();
}

// None only when the list holds all seven weekdays, as seven dates in a row meet each weekday
// once. `date` itself is not considered.
std::optional<LocalDate> next_required_day(std::span<const Weekday> rest_days, LocalDate date) {
  for (int i = 1; i <= 7; ++i) {
    const LocalDate next = date + days(i);
    if (!is_rest_day(rest_days, next)) return next;
  }
  return std::nullopt;
}

bool is_today_or_yesterday(LocalDate reference_day, const StreakRun& run) {
  if (run.empty()) return false;
  const LocalDate last = run.back().date();
  return last == reference_day || last == reference_day - days(1);
}

std::vector<StreakRun> build_streak_runs(const settings::SessionStreakCriteria& criteria, const DayFigures& figures,
                                         LocalDate reference_day) {
  if (const auto* dynamic = std::get_if<settings::DynamicSkipDays>(&criteria.break_days))
    return dynamic_walk(criteria.min_completion, dynamic->allowed, figures, reference_day);
  const auto& fixed = std::get<settings::FixedRestDays>(criteria.break_days);
  return fixed_walk(criteria.min_completion, fixed.rest_days, figures, reference_day);
}

std::optional<std::size_t> find_current_streak(std::span<const StreakRun> runs,
                                               const settings::SessionStreakCriteria& criteria,
                                               LocalDate reference_day) {
  // The last run's last date is read below, so both must exist.
  if (runs.empty() || runs.back().empty()) return std::nullopt;
  const std::size_t last = runs.size() - 1;
  if (std::holds_alternative<settings::DynamicSkipDays>(criteria.break_days)) {
    if (is_today_or_yesterday(reference_day, runs.back())) return last;
    return std::nullopt;
  }
  const auto& rest_days = std::get<settings::FixedRestDays>(criteria.break_days).rest_days;
  const auto required = next_required_day(rest_days, runs.back().back().date());
  // A run that `fixed_walk` closed because the reference day falls short still passes: with
  // weekend rest days, Friday practiced and Monday the reference day, the next required day is
  // that Monday.
  if (required && *required >= reference_day) return last;
  return std::nullopt;
}

StreakAggregation summarize_streaks(std::vector<StreakRun> runs, const settings::SessionStreakCriteria& criteria,
                                    LocalDate reference_day) {
  StreakAggregation out;
  if (const auto current = find_current_streak(runs, criteria, reference_day))
    out.computed.current_streak = runs[*current];
  // Bridged rest days count towards the length. For lengths 3, 5 and 5 the last index wins.
  std::optional<std::size_t> longest;
  for (std::size_t i = 0; i < runs.size(); ++i)
    if (!longest || runs[i].size() >= runs[*longest].size()) longest = i;
  if (longest) out.computed.longest_streak = runs[*longest];
  // Moved last, since the current and longest runs are copied out of it above.
  out.streaks.streaks = std::move(runs);
  return out;
}

StreakCriteriaProgress todays_progress(const settings::StreakMinCompletion& goal, const AggregatedStats& today) {
  if (const auto* rate = std::get_if<settings::CompletionRate>(&goal)) {
    // `today` holds sums only, so the mean is worked out here.
    const double current = make_stats_group(today).computed.completion_rate;
    double progress = 100.0;
    // A current rate of 0.6 against a target of 0.8 gives 75. A target of 0 or less skips the
    // division and stays at 100.
    if (rate->value > 0.0) progress = std::clamp(current / rate->value * 100.0, 0.0, 100.0);
    return StreakCriteriaProgress(std::in_place_index<StreakCriteriaProgress::completion_rate>,
                                  RateProgress{rate->value, current, progress});
  }
  if (const auto* cycles = std::get_if<settings::BreathCycles>(&goal)) {
    const std::uint64_t current = today.breath_cycle_count;
    return StreakCriteriaProgress(std::in_place_index<StreakCriteriaProgress::breath_cycles>,
                                  CountProgress{cycles->value, current, count_progress(current, cycles->value)});
  }
  // The other two goals have returned by now, so this `get` finds its alternative.
  const std::uint64_t target = std::get<settings::MinSessionCount>(goal).value;
  const std::uint64_t current = today.finished_session_count_total;
  return StreakCriteriaProgress(std::in_place_index<StreakCriteriaProgress::min_session_count>,
                                CountProgress{target, current, count_progress(current, target)});
}

}  // namespace tolvi::data::stats
