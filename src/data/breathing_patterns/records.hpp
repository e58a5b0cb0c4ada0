/*
 * Defines a breathing preset, its pattern and the input for a new one as plain values, each with a
 * json_form that lists its JSON keys. The overload is chosen by its json::For tag, so the
 * pattern's form also serves inside the two larger records. The same form writes and reads the
 * database's pattern column.
 */
#pragma once
// Breathing presets as the pages and the database hold them. Every field is required when read;
// keys that are not fields are ignored. Pattern values take the whole signed 8-bit range, unchecked.
#include <cstdint>
#include <string>

#include "platform/json/json.hpp"

namespace tolvi::data::breathing_patterns {

// Whole seconds of the four phases.
struct BreathCyclePattern {
  // A zero skips the phase: {5, 0, 5, 0} is a 5-5 rhythm without holds.
  std::int8_t inhale = 0;
  std::int8_t hold_in = 0;
  std::int8_t exhale = 0;
  std::int8_t hold_out = 0;
  friend bool operator==(const BreathCyclePattern&, const BreathCyclePattern&) = default;
};
// Stored rows use these keys. Renaming one, or adding a field, makes existing patterns unreadable,
// because every key is required.
constexpr auto json_form(json::For<BreathCyclePattern>) {
  return json::record<BreathCyclePattern>("BreathCyclePattern", json::field("inhale", &BreathCyclePattern::inhale),
                                          json::field("hold_in", &BreathCyclePattern::hold_in),
                                          json::field("exhale", &BreathCyclePattern::exhale),
                                          json::field("hold_out", &BreathCyclePattern::hold_out));
}

struct BreathCyclePreset {
  // The row's primary key; the built-in presets occupy 1 to 3.
  std::int32_t id = 0;
  std::string label;
  std::string description;
  BreathCyclePattern pattern;
  bool is_builtin = false;
  friend bool operator==(const BreathCyclePreset&, const BreathCyclePreset&) = default;
};
constexpr auto json_form(json::For<BreathCyclePreset>) {
  return json::record<BreathCyclePreset>(
      "BreathCyclePreset", json::field("id", &BreathCyclePreset::id), json::field("label", &BreathCyclePreset::label),
      json::field("description", &BreathCyclePreset::description), json::field("pattern", &BreathCyclePreset::pattern),
      json::field("is_builtin", &BreathCyclePreset::is_builtin));
}

// Has neither an id nor a built-in flag: create takes the id from the database and stores the flag
// as false, so a caller can choose neither.
struct BreathCyclePresetCreatePayload {
  std::string label;
  std::string description;
  BreathCyclePattern pattern;
  friend bool operator==(const BreathCyclePresetCreatePayload&, const BreathCyclePresetCreatePayload&) = default;
};
constexpr auto json_form(json::For<BreathCyclePresetCreatePayload>) {
  return json::record<BreathCyclePresetCreatePayload>(
      "BreathCyclePresetCreatePayload", json::field("label", &BreathCyclePresetCreatePayload::label),
      json::field("description", &BreathCyclePresetCreatePayload::description),
      json::field("pattern", &BreathCyclePresetCreatePayload::pattern));
}

}  // namespace tolvi::data::breathing_patterns
