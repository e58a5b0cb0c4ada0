#pragma once
// The user's whole configuration, a plain value: copies share nothing.
//
// A default-constructed Settings is the default record, used whenever `settings.json` is missing,
// unreadable or unparsable, and every key the file may leave out takes its value from it. JSON
// forms are in settings/json.hpp, the file operations in settings/settings_file.hpp.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "settings/pattern.hpp"
#include "settings/scheduler_config.hpp"
#include "settings/streak.hpp"
#include "settings/visuals.hpp"

namespace tolvi::settings {

struct MicroRemindersSettings {
  bool enabled = true;
  std::uint64_t interval_minutes = 15;
  std::uint32_t rounds = 4;
  std::optional<std::int32_t> preset_id;  // none: the micro-breath page plays its own pattern
  friend bool operator==(const MicroRemindersSettings&, const MicroRemindersSettings&) = default;
};

// Pausing reminders while the camera or microphone is in use.
struct AutoPauseSettings {
  bool enabled = true;
  friend bool operator==(const AutoPauseSettings&, const AutoPauseSettings&) = default;
};

enum class ShortcutTrigger : std::uint8_t { BreathingStarted, BreathingEnded, MicroBreathStarted, MicroBreathEnded };

// A shortcut of the external `shortcuts` tool, by name.
struct Shortcut {
  std::string name;
  friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

using Shortcuts = std::map<ShortcutTrigger, std::vector<Shortcut>>;

struct Settings {
  BreathingPatternConfig pattern;
  SchedulerConfig scheduler;
  MicroRemindersSettings micro_reminders;
  AutoPauseSettings auto_pause;
  VisualsSettings visuals;
  bool launch_at_login = true;
  bool completed_onboarding = false;
  Shortcuts shortcuts;
  StreakSettings streak_settings;
  friend bool operator==(const Settings&, const Settings&) = default;
};

// One line for the log: interval=Fixed { minutes: 45 } active_hours=none micro(enabled=true
// interval=15m) auto_pause=true fullscreen=true launch_at_login=true completed_onboarding=false
// shortcuts=0 (active hours as 9-18; shortcuts counted over every trigger).
std::string describe_scheduler_config(const Settings& settings);

}  // namespace tolvi::settings
