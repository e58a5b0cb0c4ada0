/*
 * Gathers habits and averages over a set of sessions. InsightsSums::add keeps the raw sums, counts
 * and distinct local dates, and result() derives the ratios and the consistency from them.
 * compute_insights does both for a list already in memory.
 */
#include "data/stats/insights.hpp"

#include <algorithm>

namespace tolvi::data::stats {
namespace {

using namespace std::chrono;

void count_time_of_day(TimeOfDay& parts, seconds since_midnight) {
  // Each range includes its start and excludes its end: 12:00:00 is afternoon, and night runs from
  // 22:00 across midnight to just before 05:00.
  if (since_midnight >= 5h && since_midnight < 12h) {
    ++parts.morning;
  } else if (since_midnight >= 12h && since_midnight < 17h) {
    ++parts.afternoon;
  } else if (since_midnight >= 17h && since_midnight < 22h) {
    ++parts.evening;
  } else {
    ++parts.night;
  }
}

// A zero, negative or NaN denominator gives 0, so no infinity or NaN arises from dividing by an
// empty sum.
double ratio_or_zero(double numerator, double denominator) { return denominator > 0.0 ? numerator / denominator : 0.0; }

}  // namespace

void InsightsSums::add(const SessionView& session) {
  const SessionTotals totals = add_session(all_, session);
  figures_.total_breathing_seconds += totals.breathing_seconds;
  figures_.longest_session_seconds = std::max(figures_.longest_session_seconds, totals.breathing_seconds);
  // Compares instead of keeping the first one seen, so the result holds in any order of sessions.
  if (!figures_.first_session_date || session.started_date < *figures_.first_session_date)
    figures_.first_session_date = session.started_date;

  // Date, time of day and weekday all come from this one conversion, so they agree with each
  // other.
  const local_seconds at = local_->to_local(session.started_date.seconds());
  const LocalDate date = floor<days>(at);
  count_time_of_day(figures_.time_of_day, at - date);
  ++figures_.weekday_counts[weekday_from_monday(date)];
  // Sessions come in time order: most share the date just inserted.
  if (active_dates_.empty() || (*active_dates_.begin() != date && *active_dates_.rbegin() != date))
    active_dates_.insert(date);

  if (session.completion_type != BreathSessionCompletionType::finished) {
    partial_sum_ += totals.completion;
    ++partial_count_;
  }
}

StatsInsights InsightsSums::result(std::optional<LocalDate> start, LocalDate reference_day) const {
  // Works on a copy, which leaves the sums untouched and lets result() be called again with other
  // dates.
  StatsInsights out = figures_;
  out.totals = make_stats_group(all_);
  const auto n = static_cast<double>(out.totals.computed.session_count);
  out.avg_session_seconds = ratio_or_zero(out.total_breathing_seconds, n);
  out.avg_breaths_per_session = ratio_or_zero(static_cast<double>(all_.breath_cycle_count), n);
  out.exhale_inhale_ratio = ratio_or_zero(all_.exhalation_seconds_total, all_.inhalation_seconds_total);
  // Includes seconds from phases outside any completed cycle: 100 seconds over 10 cycles give 10
  // seconds a breath and 6 breaths a minute.
  const double phase_seconds_total = all_.inhalation_seconds_total + all_.in_hold_seconds_total +
                                     all_.exhalation_seconds_total + all_.out_hold_seconds_total;
  if (all_.breath_cycle_count > 0)
    out.avg_breath_seconds = phase_seconds_total / static_cast<double>(all_.breath_cycle_count);
  out.breaths_per_minute = ratio_or_zero(60.0, out.avg_breath_seconds);
  out.active_days = active_dates_.size();

  if (!start && !active_dates_.empty()) start = *active_dates_.begin();
  if (start) {
    const auto whole_days = (reference_day - *start).count();
    // Both end days count: 1 to 7 March is 6 + 1 = 7. A start on or after the reference day gives
    // 1, which also keeps the division below from dividing by zero.
    out.span_days = whole_days >= 1 ? static_cast<std::uint64_t>(whole_days) + 1 : 1;
    // Capped because active dates can lie outside the span, for instance after the reference day.
    out.consistency = std::min(static_cast<double>(out.active_days) / static_cast<double>(out.span_days), 1.0);
  }
  // Averages the skipped and snoozed sessions alone; finished ones never enter these sums.
  out.partial_completion_avg = ratio_or_zero(partial_sum_, static_cast<double>(partial_count_));
  return out;
}

StatsInsights compute_insights(std::span<const BreathSessionStats> sessions, std::optional<LocalDate> start,
                               LocalDate reference_day, time::LocalTimes& local) {
  InsightsSums sums(local);
  for (const auto& session : sessions) sums.add(session);
  return sums.result(start, reference_day);
}

}  // namespace tolvi::data::stats
