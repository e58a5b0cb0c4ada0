#pragma once
// The breathing pattern a prompt plays: one preset for a number of rounds, or a playlist. The same
// value is the `pattern` of the settings, of a start-breathing link and of the queued-pattern reply.
// Ids are not checked against the presets or playlists; no field has a bound beyond its type's.
#include <cstdint>
#include <string>
#include <variant>

namespace tolvi::settings {

struct BreathingPatternConfigStatic {
  std::int32_t preset_id = 0;
  double countdown_seconds = 0.0;
  std::uint32_t rounds = 0;
  friend bool operator==(const BreathingPatternConfigStatic&, const BreathingPatternConfigStatic&) = default;
};

struct BreathingPatternConfigPlaylist {
  std::int32_t playlist_id = 0;
  friend bool operator==(const BreathingPatternConfigPlaylist&, const BreathingPatternConfigPlaylist&) = default;
};

struct BreathingPatternConfig : std::variant<BreathingPatternConfigStatic, BreathingPatternConfigPlaylist> {
  using variant::variant;
  // Preset 1, a 10-second countdown, 8 rounds.
  BreathingPatternConfig() : variant(BreathingPatternConfigStatic{1, 10.0, 8}) {}

  // Static(BreathingPatternConfigStatic { preset_id: 1, countdown_seconds: 10.0, rounds: 8 })
  std::string fmt_debug() const;
};

}  // namespace tolvi::settings
