#pragma once
// One record of derived figures over the selected sessions: totals, breathing time, breath rhythm,
// when in the day and on which weekdays the user breathes, how regularly, and how far unfinished
// sessions got. Every division has a zero case (0 when its divisor is 0), and local dates and
// times of day come from the local time zone.
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "data/stats/calendar.hpp"
#include "data/stats/figures.hpp"
#include "data/stats/session_records.hpp"

namespace tolvi::data::stats {

// Sessions by local start time: morning 05:00 to before 12:00, afternoon 12:00 to before 17:00,
// evening 17:00 to before 22:00, night otherwise.
struct TimeOfDay {
  std::uint64_t morning = 0;
  std::uint64_t afternoon = 0;
  std::uint64_t evening = 0;
  std::uint64_t night = 0;
  friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};

struct StatsInsights {
  StatsGroup totals;
  double total_breathing_seconds = 0.0;  // each phase's seconds rounded before they are added
  double avg_session_seconds = 0.0;
  double longest_session_seconds = 0.0;  // never below 0
  double avg_breaths_per_session = 0.0;
  std::optional<UtcInstant> first_session_date;
  double exhale_inhale_ratio = 0.0;
  double avg_breath_seconds = 0.0;  // the four phase totals per breath cycle
  double breaths_per_minute = 0.0;
  TimeOfDay time_of_day;
  std::vector<std::uint64_t> weekday_counts = std::vector<std::uint64_t>(7);  // Monday first, by local date
  std::uint64_t active_days = 0;                                              // distinct local dates with sessions
  // Days from the start (the filter's `from` date, else the first active date) to the reference
  // day, plus one, at least 1; 0 without a start.
  std::uint64_t span_days = 0;
  double consistency = 0.0;             // min(active_days / span_days, 1); 0 without a start
  double partial_completion_avg = 0.0;  // mean completion of the sessions not finished
  friend bool operator==(const StatsInsights&, const StatsInsights&) = default;
};

// The one pass over the sessions, as they are handed over.
class InsightsSums {
 public:
  explicit InsightsSums(time::LocalTimes& local) : local_(&local) {}
  void add(const SessionView& session);
  // `start`: the local date of the filter's `from`, or none without a filter.
  StatsInsights result(std::optional<LocalDate> start, LocalDate reference_day) const;

 private:
  time::LocalTimes* local_;
  StatsInsights figures_;  // the figures summed session by session
  AggregatedStats all_;
  std::set<LocalDate> active_dates_;
  double partial_sum_ = 0.0;
  std::uint64_t partial_count_ = 0;
};

StatsInsights compute_insights(std::span<const BreathSessionStats> sessions, std::optional<LocalDate> start,
                               LocalDate reference_day, time::LocalTimes& local);

constexpr auto json_form(json::For<TimeOfDay>) {
  using T = TimeOfDay;
  return json::record<T>("TimeOfDay", json::field("morning", &T::morning), json::field("afternoon", &T::afternoon),
                         json::field("evening", &T::evening), json::field("night", &T::night));
}
constexpr auto json_form(json::For<StatsInsights>) {
  using S = StatsInsights;
  return json::record<S>("StatsInsights", json::field("totals", &S::totals),
                         json::field("total_breathing_seconds", &S::total_breathing_seconds),
                         json::field("avg_session_seconds", &S::avg_session_seconds),
                         json::field("longest_session_seconds", &S::longest_session_seconds),
                         json::field("avg_breaths_per_session", &S::avg_breaths_per_session),
                         json::field("first_session_date", &S::first_session_date),
                         json::field("exhale_inhale_ratio", &S::exhale_inhale_ratio),
                         json::field("avg_breath_seconds", &S::avg_breath_seconds),
                         json::field("breaths_per_minute", &S::breaths_per_minute),
                         json::field("time_of_day", &S::time_of_day), json::field("weekday_counts", &S::weekday_counts),
                         json::field("active_days", &S::active_days), json::field("span_days", &S::span_days),
                         json::field("consistency", &S::consistency),
                         json::field("partial_completion_avg", &S::partial_completion_avg));
}

}  // namespace tolvi::data::stats
