/*
 * Turns settings values into readable text. The fmt_debug functions render the pattern, the
 * interval, the active hours and the notification type; describe_scheduler_config calls the
 * interval's and sets it with other settings into a flat line of key=value pairs. None of this is
 * the JSON form, which has names of its own, such as "fixed" where the text here says Fixed.
 */
#include <cstddef>
#include <string>

#include <fmt/format.h>

#include "platform/describe/describe.hpp"
#include "settings/settings.hpp"

namespace tolvi::settings {

std::string BreathingPatternConfig::fmt_debug() const {
  if (const auto* s = std::get_if<BreathingPatternConfigStatic>(this)) {
    return describe::tuple("Static", describe::Struct("BreathingPatternConfigStatic")
                                         .field("preset_id", s->preset_id)
                                         .field("countdown_seconds", s->countdown_seconds)
                                         .field("rounds", s->rounds)
                                         .str());
  }
  // With two alternatives, a pattern that is not Static must be a Playlist. A third alternative
  // would also get here and make std::get throw std::bad_variant_access.
  const auto& p = std::get<BreathingPatternConfigPlaylist>(*this);
  return describe::tuple("Playlist",
                         describe::Struct("BreathingPatternConfigPlaylist").field("playlist_id", p.playlist_id).str());
}

std::string IntervalMode::fmt_debug() const {
  if (const auto* fixed = std::get_if<Fixed>(this)) {
    return describe::Struct("Fixed").field("minutes", fixed->minutes).str();
  }
  const auto& random = std::get<Random>(*this);
  return describe::Struct("Random")
      .field("min_minutes", random.min_minutes)
      .field("max_minutes", random.max_minutes)
      .str();
}

std::string ActiveHours::fmt_debug() const {
  return describe::Struct("ActiveHours").field("start", start).field("end", end).str();
}

std::string_view fmt_debug(NotificationType type) {
  switch (type) {
    case NotificationType::BreathingPrompt: return "BreathingPrompt";
  }
  // Reached only by a value that is none of the enumerators, as a cast can make.
  return "BreathingPrompt";
}

std::string describe_scheduler_config(const Settings& settings) {
  const auto& hours = settings.scheduler.active_hours;
  std::size_t shortcuts = 0;
  // Adds up the list lengths: two shortcuts on one trigger and one on another give 3, and an empty
  // list adds nothing.
  for (const auto& [trigger, list] : settings.shortcuts) shortcuts += list.size();
  return fmt::format(
      "interval={} active_hours={} micro(enabled={} interval={}m) auto_pause={} fullscreen={} launch_at_login={} "
      "completed_onboarding={} shortcuts={}",
      settings.scheduler.interval.fmt_debug(), hours ? fmt::format("{}-{}", hours->start, hours->end) : "none",
      settings.micro_reminders.enabled, settings.micro_reminders.interval_minutes, settings.auto_pause.enabled,
      settings.visuals.fullscreen, settings.launch_at_login, settings.completed_onboarding, shortcuts);
}

}  // namespace tolvi::settings
