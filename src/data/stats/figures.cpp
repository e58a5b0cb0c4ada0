/*
 * Turns sessions into running totals and totals into finished groups. add_session walks a
 * session's phases once, adding to the shared totals and returning the session's own completion
 * and seconds. Totals can be merged with += because they hold sums; make_stats_group divides only
 * at the end.
 */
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

namespace {

// std::round without the call into the maths library, which costs more than the rest of a phase's
// figures: halves away from zero, the sign kept (-0.2 gives -0.0), values from 2^52 up whole already.
double round_half_away(double x) {
  constexpr double whole_from = 4503599627370496.0;  // 2^52
  // The negated comparison is what catches NaN, as every ordering test with it is false. Below
  // this bound the cast to a 64-bit integer cannot overflow.
  if (!(std::fabs(x) < whole_from)) return x;        // NaN and the infinities too
  const double truncated = static_cast<double>(static_cast<std::int64_t>(x));
  const double rest = x - truncated;  // exact
  double rounded = truncated;
  // 2.5 leaves a rest of 0.5 and becomes 3; -2.5 becomes -3. Testing the rest avoids the error of
  // adding 0.5 first, which would lift 0.49999999999999994 to 1.
  if (rest >= 0.5) {
    rounded += 1.0;
  } else if (rest <= -0.5) {
    rounded -= 1.0;
  }
  return std::copysign(rounded, x);
}

}  // namespace

double phase_seconds(const BreathSessionSequencePhaseStats& phase) {
  // 4000 ms at rate 0.6 is 2.4 and counts as 2 seconds. Rounding is per phase, so ten full phases
  // of 400 ms add up to 0, not 4.
  return round_half_away(static_cast<double>(phase.duration_ms) / 1000.0 * phase.completion_rate);
}

// One pass over the phases gives the group's figures and the session's own.
SessionTotals add_session(AggregatedStats& stats, const SessionView& session) {
  switch (session.completion_type) {
    case BreathSessionCompletionType::finished: ++stats.finished_session_count_total; break;
    case BreathSessionCompletionType::skipped: ++stats.skipped_session_count_total; break;
    case BreathSessionCompletionType::snoozed: ++stats.snoozed_session_count_total; break;
  }
  SessionTotals totals;
  double rate_sum = 0.0;
  std::uint64_t rated = 0;
  for (const auto& sequence : session.sequences) {
    std::optional<BreathPhaseType> start_kind;
    for (const auto& phase : sequence.phases) {
      const BreathPhaseType type = phase.phase_type;
      // Skipped before anything is counted, so a countdown affects neither the completion, nor the
      // seconds, nor the start kind.
      if (type == BreathPhaseType::countdown) continue;
      if (!start_kind && (type == BreathPhaseType::inhale || type == BreathPhaseType::exhale)) start_kind = type;
      rate_sum += phase.completion_rate;
      ++rated;
      const double seconds = phase_seconds(phase);
      totals.breathing_seconds += seconds;
      switch (type) {
        case BreathPhaseType::inhale: stats.inhalation_seconds_total += seconds; break;
        case BreathPhaseType::hold_in: stats.in_hold_seconds_total += seconds; break;
        case BreathPhaseType::exhale: stats.exhalation_seconds_total += seconds; break;
        case BreathPhaseType::hold_out: stats.out_hold_seconds_total += seconds; break;
        case BreathPhaseType::countdown: break;
      }
      // Inhale, hold, exhale, inhale, exhale, all at 1.0, gives two cycles, one per exhale. Only
      // the closing phase's own rate is tested: a partly done inhale before it does not prevent
      // the cycle.
      const bool closes_cycle = (type == BreathPhaseType::exhale && start_kind == BreathPhaseType::inhale) ||
                                (type == BreathPhaseType::inhale && start_kind == BreathPhaseType::exhale);
      if (closes_cycle && phase.completion_rate == 1.0) ++stats.breath_cycle_count;
    }
  }
  // Phases weigh the same whatever their length: rates 1.0 and 0.5 give 0.75. A session without
  // rated phases adds 0 but still counts as a session, which lowers the group's rate.
  totals.completion = rated == 0 ? 0.0 : rate_sum / static_cast<double>(rated);
  stats.completion_total += totals.completion;
  return totals;
}

AggregatedStats accumulate_sessions(std::span<const BreathSessionStats> sessions) {
  AggregatedStats stats;
  for (const auto& session : sessions) add_session(stats, session);
  return stats;
}

StatsGroup make_stats_group(const AggregatedStats& stats) {
  const std::uint64_t count =
      stats.finished_session_count_total + stats.skipped_session_count_total + stats.snoozed_session_count_total;
  // One session at 1.0 and three at 0.5 give 2.5 / 4 = 0.625.
  return {stats, {count, count == 0 ? 0.0 : stats.completion_total / static_cast<double>(count)}};
}

}  // namespace tolvi::data::stats
