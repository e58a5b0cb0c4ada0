#pragma once
// Breathing sessions as the pages and the database hold them. Every field is required when read
// except `completed_date` (null or absent: none); keys that are not fields are ignored. Instants are
// read and written as UtcInstant's JSON text.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "data/stats/instant.hpp"
#include "platform/json/json.hpp"

namespace tolvi::data::stats {

enum class BreathSessionCompletionType { finished, skipped, snoozed };
constexpr auto json_form(json::For<BreathSessionCompletionType>) {
  return json::unit_enum<BreathSessionCompletionType>({{BreathSessionCompletionType::finished, "finished"},
                                                       {BreathSessionCompletionType::skipped, "skipped"},
                                                       {BreathSessionCompletionType::snoozed, "snoozed"}});
}

enum class BreathPhaseType { countdown, inhale, hold_in, exhale, hold_out };
constexpr auto json_form(json::For<BreathPhaseType>) {
  return json::unit_enum<BreathPhaseType>({{BreathPhaseType::countdown, "countdown"},
                                           {BreathPhaseType::inhale, "inhale"},
                                           {BreathPhaseType::hold_in, "hold-in"},
                                           {BreathPhaseType::exhale, "exhale"},
                                           {BreathPhaseType::hold_out, "hold-out"}});
}

// One planned phase: its planned length and the share of it that was played (0 to 1).
struct BreathSessionSequencePhaseStats {
  BreathPhaseType phase_type = BreathPhaseType::countdown;
  std::uint64_t duration_ms = 0;
  double completion_rate = 0.0;
  friend bool operator==(const BreathSessionSequencePhaseStats&, const BreathSessionSequencePhaseStats&) = default;
};
constexpr auto json_form(json::For<BreathSessionSequencePhaseStats>) {
  using P = BreathSessionSequencePhaseStats;
  return json::record<P>("BreathSessionSequencePhaseStats", json::field("phase_type", &P::phase_type),
                         json::field("duration_ms", &P::duration_ms),
                         json::field("completion_rate", &P::completion_rate));
}

struct BreathSessionSequenceStats {
  std::vector<BreathSessionSequencePhaseStats> phases;
  friend bool operator==(const BreathSessionSequenceStats&, const BreathSessionSequenceStats&) = default;
};
constexpr auto json_form(json::For<BreathSessionSequenceStats>) {
  return json::record<BreathSessionSequenceStats>("BreathSessionSequenceStats",
                                                  json::field("phases", &BreathSessionSequenceStats::phases));
}

struct BreathSessionStats {
  std::int32_t id = 0;
  UtcInstant started_date;
  std::optional<UtcInstant> completed_date;
  BreathSessionCompletionType completion_type = BreathSessionCompletionType::finished;
  std::vector<BreathSessionSequenceStats> sequences;
  friend bool operator==(const BreathSessionStats&, const BreathSessionStats&) = default;
};
constexpr auto json_form(json::For<BreathSessionStats>) {
  using S = BreathSessionStats;
  return json::record<S>("BreathSessionStats", json::field("id", &S::id), json::field("started_date", &S::started_date),
                         json::field("completed_date", &S::completed_date),
                         json::field("completion_type", &S::completion_type), json::field("sequences", &S::sequences));
}

// What the statistics take of a session: its start, its ending and its sequences, borrowed from
// whoever holds them (a stored row's reader lends them only until it reads the next row).
struct SessionView {
  SessionView(UtcInstant started, BreathSessionCompletionType type, std::span<const BreathSessionSequenceStats> seqs)
      : started_date(started), completion_type(type), sequences(seqs) {}
  // Implicit, so a list of sessions serves wherever views are taken.
  SessionView(const BreathSessionStats& session)
      : SessionView(session.started_date, session.completion_type, session.sequences) {}

  UtcInstant started_date;
  BreathSessionCompletionType completion_type;
  std::span<const BreathSessionSequenceStats> sequences;
};

struct BreathSessionStatsCreatePayload {
  UtcInstant started_date;
  std::optional<UtcInstant> completed_date;
  BreathSessionCompletionType completion_type = BreathSessionCompletionType::finished;
  std::vector<BreathSessionSequenceStats> sequences;
  friend bool operator==(const BreathSessionStatsCreatePayload&, const BreathSessionStatsCreatePayload&) = default;
};
constexpr auto json_form(json::For<BreathSessionStatsCreatePayload>) {
  using P = BreathSessionStatsCreatePayload;
  return json::record<P>("BreathSessionStatsCreatePayload", json::field("started_date", &P::started_date),
                         json::field("completed_date", &P::completed_date),
                         json::field("completion_type", &P::completion_type), json::field("sequences", &P::sequences));
}

}  // namespace tolvi::data::stats
