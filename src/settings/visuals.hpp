#pragma once
// How the breathing prompt looks. The pages draw the orb; natively only `fullscreen` is used.
#include <cstdint>
#include <variant>

namespace tolvi::settings {

enum class OrbAnimationMode : std::uint8_t { Default, Uneven };

struct FlatOrbVisualization {
  OrbAnimationMode orb_animation_mode = OrbAnimationMode::Default;
  double orb_unevenness = 0.0;
  friend bool operator==(const FlatOrbVisualization&, const FlatOrbVisualization&) = default;
};

struct Orb3DVisualization {
  friend bool operator==(const Orb3DVisualization&, const Orb3DVisualization&) = default;
};

struct Visualization : std::variant<FlatOrbVisualization, Orb3DVisualization> {
  using variant::variant;
};

// Read in the current form or in the older flat one (which becomes a flat orb); always written in
// the current form.
struct VisualsSettings {
  bool fullscreen = true;
  Visualization visualization = Orb3DVisualization{};
  friend bool operator==(const VisualsSettings&, const VisualsSettings&) = default;
};

}  // namespace tolvi::settings
