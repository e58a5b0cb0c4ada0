#include "data/stats/insights.hpp"

#include <algorithm>
#include <set>

namespace tolvi::data::stats {
namespace {

using namespace std::chrono;

double breathing_seconds(const BreathSessionStats& session) {
  double sum = 0.0;
  for (const auto& sequence : session.sequences)
    for (const auto& phase : sequence.phases)
      if (phase.phase_type != BreathPhaseType::countdown) sum += phase_seconds(phase);
  return sum;
}

void count_time_of_day(TimeOfDay& parts, seconds since_midnight) {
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

double ratio_or_zero(double numerator, double denominator) {
  return denominator > 0.0 ? numerator / denominator : 0.0;
}

}  // namespace

StatsInsights compute_insights(std::span<const BreathSessionStats> sessions, std::optional<LocalDate> start,
                               LocalDate reference_day, time::LocalTimes& local) {
  StatsInsights out;
  AggregatedStats all;
  std::set<LocalDate> active_dates;
  double partial_sum = 0.0;
  std::uint64_t partial_count = 0;
  for (const auto& session : sessions) {
    add_session(all, session);
    const double seconds_of_session = breathing_seconds(session);
    out.total_breathing_seconds += seconds_of_session;
    out.longest_session_seconds = std::max(out.longest_session_seconds, seconds_of_session);
    if (!out.first_session_date || session.started_date < *out.first_session_date)
      out.first_session_date = session.started_date;

    const local_seconds at = local.to_local(session.started_date.seconds());
    const LocalDate date = floor<days>(at);
    count_time_of_day(out.time_of_day, at - date);
    ++out.weekday_counts[weekday_from_monday(date)];
    active_dates.insert(date);

    if (session.completion_type != BreathSessionCompletionType::finished) {
      partial_sum += session_completion(session);
      ++partial_count;
    }
  }

  out.totals = make_stats_group(all);
  const auto n = static_cast<double>(out.totals.computed.session_count);
  out.avg_session_seconds = ratio_or_zero(out.total_breathing_seconds, n);
  out.avg_breaths_per_session = ratio_or_zero(static_cast<double>(all.breath_cycle_count), n);
  out.exhale_inhale_ratio = ratio_or_zero(all.exhalation_seconds_total, all.inhalation_seconds_total);
  const double phase_seconds_total = all.inhalation_seconds_total + all.in_hold_seconds_total +
                                     all.exhalation_seconds_total + all.out_hold_seconds_total;
  if (all.breath_cycle_count > 0) out.avg_breath_seconds = phase_seconds_total / static_cast<double>(all.breath_cycle_count);
  out.breaths_per_minute = ratio_or_zero(60.0, out.avg_breath_seconds);
  out.active_days = active_dates.size();

  if (!start && !active_dates.empty()) start = *active_dates.begin();
  if (start) {
    const auto whole_days = (reference_day - *start).count();
    out.span_days = whole_days >= 1 ? static_cast<std::uint64_t>(whole_days) + 1 : 1;
    out.consistency = std::min(static_cast<double>(out.active_days) / static_cast<double>(out.span_days), 1.0);
  }
  out.partial_completion_avg = ratio_or_zero(partial_sum, static_cast<double>(partial_count));
  return out;
}

}  // namespace tolvi::data::stats
