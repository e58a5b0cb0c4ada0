#pragma once
// Building sessions for the statistics tests.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "data/stats/session_records.hpp"
#include "platform/time/zone.hpp"

namespace tolvi::data::stats::testing {

using Phase = BreathSessionSequencePhaseStats;
using Sequence = BreathSessionSequenceStats;
using Type = BreathPhaseType;
using Ending = BreathSessionCompletionType;

inline UtcInstant at(std::string_view rfc3339) {
  auto instant = parse_json_text(rfc3339);
  EXPECT_TRUE(instant.has_value()) << rfc3339;
  return instant ? *instant : UtcInstant{};
}

// A completion-rate function for a sequence whose every phase was breathed whole.
inline constexpr auto all_done = [](int, int) { return 1.0; };

inline BreathSessionStats session(std::vector<Sequence> sequences, Ending ending = Ending::finished,
                                  std::string_view started = "2024-03-15T08:30:00Z") {
  return {0, at(started), std::nullopt, ending, std::move(sequences)};
}

inline BreathSessionStats started_at(std::string_view started, Ending ending = Ending::finished,
                                     std::vector<Sequence> sequences = {
                                         {{{Type::inhale, 4000, 1.0}, {Type::exhale, 4000, 1.0}}}}) {
  return session(std::move(sequences), ending, started);
}

// A 10 s countdown, then eight rounds of inhale, hold-in, exhale and hold-out of 4 s each, each phase
// at the rate `rate(round, phase)` gives.
template <class Rate>
Sequence box_breathing(Rate rate) {
  Sequence sequence{{{Type::countdown, 10000, 1.0}}};
  for (int round = 0; round < 8; ++round) {
    int i = 0;
    for (Type type : {Type::inhale, Type::hold_in, Type::exhale, Type::hold_out})
      sequence.phases.push_back({type, 4000, rate(round, i++)});
  }
  return sequence;
}

inline time::Zone zone(const char* name) {
  auto z = time::Zone::named(name);
  EXPECT_TRUE(z.has_value()) << name;
  return z ? *z : time::Zone{};
}

}  // namespace tolvi::data::stats::testing
