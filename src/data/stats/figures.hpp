#pragma once
// The figures of a list of sessions: how complete they were, how each ended, how many full breath
// cycles were done and how many seconds went to each kind of phase. Every statistic starts here.
//
// A session's completion is the mean `completion_rate` of its phases that are not countdowns (0
// without any). A phase's seconds are duration_ms / 1000.0 * completion_rate rounded to a whole
// number, halves away from zero. In each sequence the first inhale or exhale fixes its start kind;
// every phase of the other kind completed exactly (rate 1.0) is one breath cycle. Rates outside 0 to
// 1 are taken as they are. Figures are written as JSON only, never read back.
#include <cstdint>
#include <span>

#include "data/stats/session_records.hpp"
#include "platform/json/json.hpp"

namespace tolvi::data::stats {

struct AggregatedStats {
  double completion_total = 0.0;
  std::uint64_t finished_session_count_total = 0;
  std::uint64_t skipped_session_count_total = 0;
  std::uint64_t snoozed_session_count_total = 0;
  std::uint64_t breath_cycle_count = 0;
  double inhalation_seconds_total = 0.0;
  double in_hold_seconds_total = 0.0;
  double exhalation_seconds_total = 0.0;
  double out_hold_seconds_total = 0.0;

  // Field by field.
  AggregatedStats& operator+=(const AggregatedStats& other);
  friend bool operator==(const AggregatedStats&, const AggregatedStats&) = default;
};

struct ComputedStats {
  std::uint64_t session_count = 0;  // finished + skipped + snoozed
  double completion_rate = 0.0;     // completion_total / session_count, 0 without sessions
  friend bool operator==(const ComputedStats&, const ComputedStats&) = default;
};

struct StatsGroup {
  AggregatedStats stats;
  ComputedStats computed;
  friend bool operator==(const StatsGroup&, const StatsGroup&) = default;
};

// What one session comes to on its own: its completion, and its breathing seconds (the seconds of
// its phases that are not countdowns, added in phase order).
struct SessionTotals {
  double completion = 0.0;
  double breathing_seconds = 0.0;
};

double phase_seconds(const BreathSessionSequencePhaseStats& phase);

// Adds one session's figures to `stats`, each phase's straight into the running totals, so a
// group's figures do not depend on how its sessions were handed over; returns the session's own.
SessionTotals add_session(AggregatedStats& stats, const SessionView& session);
AggregatedStats accumulate_sessions(std::span<const BreathSessionStats> sessions);
// The ComputedStats come from the fields themselves, so a sum of groups gets the session-weighted
// rate, never a mean of the groups' rates.
StatsGroup make_stats_group(const AggregatedStats& stats);

constexpr auto json_form(json::For<AggregatedStats>) {
  using A = AggregatedStats;
  return json::record<A>("AggregatedStats", json::field("completion_total", &A::completion_total),
                         json::field("finished_session_count_total", &A::finished_session_count_total),
                         json::field("skipped_session_count_total", &A::skipped_session_count_total),
                         json::field("snoozed_session_count_total", &A::snoozed_session_count_total),
                         json::field("breath_cycle_count", &A::breath_cycle_count),
                         json::field("inhalation_seconds_total", &A::inhalation_seconds_total),
                         json::field("in_hold_seconds_total", &A::in_hold_seconds_total),
                         json::field("exhalation_seconds_total", &A::exhalation_seconds_total),
                         json::field("out_hold_seconds_total", &A::out_hold_seconds_total));
}
constexpr auto json_form(json::For<ComputedStats>) {
  using C = ComputedStats;
  return json::record<C>("ComputedStats", json::field("session_count", &C::session_count),
                         json::field("completion_rate", &C::completion_rate));
}
constexpr auto json_form(json::For<StatsGroup>) {
  return json::record<StatsGroup>("StatsGroup", json::field("stats", &StatsGroup::stats),
                                  json::field("computed", &StatsGroup::computed));
}

}  // namespace tolvi::data::stats
