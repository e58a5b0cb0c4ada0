#include "data/stats/figures.hpp"

#include <cmath>
#include <optional>

namespace tolvi::data::stats {

AggregatedStats& AggregatedStats::operator+=(const AggregatedStats& other) {
  completion_total += other.completion_total;
  finished_session_count_total += other.finished_session_count_total;
  skipped_session_count_total += other.skipped_session_count_total;
  snoozed_session_count_total += other.snoozed_session_count_total;
  breath_cycle_count += other.breath_cycle_count;
  inhalation_seconds_total += other.inhalation_seconds_total;
  in_hold_seconds_total += other.in_hold_seconds_total;
  exhalation_seconds_total += other.exhalation_seconds_total;
  out_hold_seconds_total += other.out_hold_seconds_total;
  return *this;
}

double phase_seconds(const BreathSessionSequencePhaseStats& phase) {
  return std::round(static_cast<double>(phase.duration_ms) / 1000.0 * phase.completion_rate);
}

double session_completion(const BreathSessionStats& session) {
  double sum = 0.0;
  std::uint64_t count = 0;
  for (const auto& sequence : session.sequences) {
    for (const auto& phase : sequence.phases) {
      if (phase.phase_type == BreathPhaseType::countdown) continue;
      sum += phase.completion_rate;
      ++count;
    }
  }
  return count == 0 ? 0.0 : sum / static_cast<double>(count);
}

void add_session(AggregatedStats& stats, const BreathSessionStats& session) {
  stats.completion_total += session_completion(session);
  switch (session.completion_type) {
    case BreathSessionCompletionType::finished: ++stats.finished_session_count_total; break;
    case BreathSessionCompletionType::skipped: ++stats.skipped_session_count_total; break;
    case BreathSessionCompletionType::snoozed: ++stats.snoozed_session_count_total; break;
  }
  for (const auto& sequence : session.sequences) {
    std::optional<BreathPhaseType> start_kind;
    for (const auto& phase : sequence.phases) {
      const BreathPhaseType type = phase.phase_type;
      if (!start_kind && (type == BreathPhaseType::inhale || type == BreathPhaseType::exhale)) start_kind = type;
      switch (type) {
        case BreathPhaseType::countdown: break;
        case BreathPhaseType::inhale: stats.inhalation_seconds_total += phase_seconds(phase); break;
        case BreathPhaseType::hold_in: stats.in_hold_seconds_total += phase_seconds(phase); break;
        case BreathPhaseType::exhale: stats.exhalation_seconds_total += phase_seconds(phase); break;
        case BreathPhaseType::hold_out: stats.out_hold_seconds_total += phase_seconds(phase); break;
      }
      const bool closes_cycle = (type == BreathPhaseType::exhale && start_kind == BreathPhaseType::inhale) ||
                                (type == BreathPhaseType::inhale && start_kind == BreathPhaseType::exhale);
      if (closes_cycle && phase.completion_rate == 1.0) ++stats.breath_cycle_count;
    }
  }
}

AggregatedStats accumulate_sessions(std::span<const BreathSessionStats> sessions) {
  AggregatedStats stats;
  for (const auto& session : sessions) add_session(stats, session);
  return stats;
}

StatsGroup make_stats_group(const AggregatedStats& stats) {
  const std::uint64_t count =
      stats.finished_session_count_total + stats.skipped_session_count_total + stats.snoozed_session_count_total;
  return {stats, {count, count == 0 ? 0.0 : stats.completion_total / static_cast<double>(count)}};
}

}  // namespace tolvi::data::stats
