/*
 * Maps each settings type to its JSON through one json_form overload per type, chosen by the
 * json::For argument. The overload for Settings names the top-level keys, and the types of its
 * fields lead on to the other overloads. Most are built from the json helpers; visuals, streak
 * goals and weekdays use small classes with their own read and write. The key and variant names
 * here are the file format, so changing one makes existing files read differently or not at all.
 */
#pragma once
// The JSON forms of the settings records, for json::from_str / from_value / to_string /
// to_string_pretty (platform/json/json.hpp). Records are objects keyed by their field names in
// declared order; enums are externally tagged ({"Static": {...}}), but for IntervalMode, tagged by
// "mode" inside its object. Names in reading errors follow the record names ("expected struct
// SchedulerConfig"); the visuals report only "data did not match any variant of untagged enum
// VisualsSettingsVersioned".
#include "platform/json/json.hpp"
#include "settings/settings.hpp"

namespace tolvi::settings {

// --- pattern

constexpr auto json_form(json::For<BreathingPatternConfigStatic>) {
  using T = BreathingPatternConfigStatic;
  return json::record<T>("BreathingPatternConfigStatic", json::field("preset_id", &T::preset_id),
                         json::field("countdown_seconds", &T::countdown_seconds), json::field("rounds", &T::rounds));
}
constexpr auto json_form(json::For<BreathingPatternConfigPlaylist>) {
  using T = BreathingPatternConfigPlaylist;
  return json::record<T>("BreathingPatternConfigPlaylist", json::field("playlist_id", &T::playlist_id));
}
constexpr auto json_form(json::For<BreathingPatternConfig>) {
  // Names pair with the variant's alternatives by position, so both lists must keep the same
  // order. The default pattern is {"Static": {"preset_id": 1, "countdown_seconds": 10.0, "rounds":
  // 8}}.
  return json::externally_tagged<BreathingPatternConfig>({"Static", "Playlist"});
}

// --- scheduler

constexpr auto json_form(json::For<Fixed>) {
  return json::record<Fixed>("Fixed", json::field("minutes", &Fixed::minutes));
}
constexpr auto json_form(json::For<Random>) {
  return json::record<Random>("Random", json::field("min_minutes", &Random::min_minutes),
                              json::field("max_minutes", &Random::max_minutes));
}
constexpr auto json_form(json::For<IntervalMode>) {
  // The tag sits beside the record's own keys: Fixed{45} is {"mode": "fixed", "minutes": 45}, and
  // a random interval has "random" with min_minutes and max_minutes. The tags follow the order of
  // the alternatives in IntervalMode.
  return json::internally_tagged<IntervalMode>("IntervalMode", "mode", {"fixed", "random"});
}
constexpr auto json_form(json::For<ActiveHours>) {
  return json::record<ActiveHours>("ActiveHours", json::field("start", &ActiveHours::start),
                                   json::field("end", &ActiveHours::end));
}
constexpr auto json_form(json::For<NotificationType>) {
  // The same word as fmt_debug gives, but kept separately: renaming it there leaves the file
  // format alone, and renaming it here does not.
  return json::unit_enum<NotificationType>({{NotificationType::BreathingPrompt, "BreathingPrompt"}});
}
constexpr auto json_form(json::For<Notification>) {
  using T = Notification;
  return json::record<T>("Notification", json::field("notification_type", &T::notification_type),
                         json::field("duration", &T::duration));
}
constexpr auto json_form(json::For<SchedulerConfig>) {
  using T = SchedulerConfig;
  // The interval must be given. The other two are optional values, where an absent key means
  // unset: any hour, and no notification.
  return json::record<T>("SchedulerConfig", json::field("interval", &T::interval),
                         json::field("active_hours", &T::active_hours), json::field("notification", &T::notification));
}

// --- visuals

constexpr auto json_form(json::For<OrbAnimationMode>) {
  using enum OrbAnimationMode;
  // Capitalised, unlike the lower-case "default" and "uneven" of the older flat visuals, which
  // json.cpp reads as plain strings.
  return json::unit_enum<OrbAnimationMode>({{Default, "Default"}, {Uneven, "Uneven"}});
}
constexpr auto json_form(json::For<FlatOrbVisualization>) {
  using T = FlatOrbVisualization;
  return json::record<T>("FlatOrbVisualization", json::field("orb_animation_mode", &T::orb_animation_mode),
                         json::field("orb_unevenness", &T::orb_unevenness));
}
constexpr auto json_form(json::For<Orb3DVisualization>) {
  // It has no fields, so the variant's key holds an empty object: {"Orb3DVisualization": {}}.
  return json::record<Orb3DVisualization>("Orb3DVisualization");
}
constexpr auto json_form(json::For<Visualization>) {
  return json::externally_tagged<Visualization>({"FlatOrbVisualization", "Orb3DVisualization"});
}

// The current form, else the older flat one.
struct VisualsSettingsForm {
  // `out` is assigned only once one of the two forms has read completely; on failure it keeps its
  // old value.
  bool read(json::Node n, VisualsSettings& out) const;
  void write(const VisualsSettings& v, json::Writer& w) const;
};
constexpr VisualsSettingsForm json_form(json::For<VisualsSettings>) { return {}; }

// --- streak

// A goal travels as the bare number inside its variant's key ({"MinSessionCount": 3}).
template <class T>
struct StreakGoalForm {
  // Takes the number as it stands, with no bound: {"CompletionRate": 0.0} reads as 0.0, and only
  // load_settings_file raises it to 0.05.
  bool read(json::Node n, T& out) const { return n.read(out.value); }
  void write(const T& v, json::Writer& w) const { w.write(v.value); }
};
constexpr StreakGoalForm<CompletionRate> json_form(json::For<CompletionRate>) { return {}; }
constexpr StreakGoalForm<BreathCycles> json_form(json::For<BreathCycles>) { return {}; }
constexpr StreakGoalForm<MinSessionCount> json_form(json::For<MinSessionCount>) { return {}; }
constexpr auto json_form(json::For<StreakMinCompletion>) {
  // In the order of StreakMinCompletion's alternatives. Two of them hold the same integer type, so
  // swapping their names would still compile and read a count of breath cycles as a count of
  // sessions.
  return json::externally_tagged<StreakMinCompletion>({"CompletionRate", "BreathCycles", "MinSessionCount"});
}

// "Mon" to "Sun"; read also in long form and in any letter case ("monDAY").
struct WeekdayForm {
  // Fails on anything but a string, and on a string that names no day; `out` is then left alone.
  bool read(json::Node n, Weekday& out) const;
  void write(Weekday day, json::Writer& w) const;
};
constexpr WeekdayForm json_form(json::For<Weekday>) { return {}; }

constexpr auto json_form(json::For<DynamicSkipDays>) {
  return json::record<DynamicSkipDays>("DynamicSkipDays", json::field("allowed", &DynamicSkipDays::allowed));
}
constexpr auto json_form(json::For<FixedRestDays>) {
  // Each element goes through WeekdayForm, so ["sat", "Sunday"] is read and later written as
  // ["Sat", "Sun"].
  return json::record<FixedRestDays>("FixedRestDays", json::field("rest_days", &FixedRestDays::rest_days));
}
constexpr auto json_form(json::For<StreakBreakDays>) {
  return json::externally_tagged<StreakBreakDays>({"DynamicSkipDays", "FixedRestDays"});
}
constexpr auto json_form(json::For<SessionStreakCriteria>) {
  using T = SessionStreakCriteria;
  // Neither key has a default here: criteria that are present must give both the goal and the
  // break days.
  return json::record<T>("SessionStreakCriteria", json::field("min_completion", &T::min_completion),
                         json::field("break_days", &T::break_days));
}

constexpr auto json_form(json::For<StreakSettings>) {
  // `enabled` is not json::defaulted on purpose of its meaning: an absent key stays unset, where
  // the mark would make it the member's true. `criteria` must be given whenever this object is;
  // only leaving out the whole object brings the default goal.
  return json::record<StreakSettings>("StreakSettings", json::field("enabled", &StreakSettings::enabled),
                                      json::field("criteria", &StreakSettings::criteria));
}

// --- the record

constexpr auto json_form(json::For<MicroRemindersSettings>) {
  using T = MicroRemindersSettings;
  // Once the object is present, interval_minutes is required: {"interval_minutes": 20} reads as
  // enabled with 4 rounds and no preset, but {"enabled": false} alone fails, and the whole
  // settings record with it.
  return json::record<T>("MicroRemindersSettings", json::field("enabled", &T::enabled, json::defaulted),
                         json::field("interval_minutes", &T::interval_minutes),
                         json::field("rounds", &T::rounds, json::defaulted), json::field("preset_id", &T::preset_id));
}
constexpr auto json_form(json::For<AutoPauseSettings>) {
  return json::record<AutoPauseSettings>("AutoPauseSettings",
                                         json::field("enabled", &AutoPauseSettings::enabled, json::defaulted));
}
constexpr auto json_form(json::For<ShortcutTrigger>) {
  using enum ShortcutTrigger;
  // These names are also the keys of the "shortcuts" object, each holding a list:
  // {"BreathingEnded": [{"name": "Relax"}]}.
  return json::unit_enum<ShortcutTrigger>({{BreathingStarted, "BreathingStarted"},
                                           {BreathingEnded, "BreathingEnded"},
                                           {MicroBreathStarted, "MicroBreathStarted"},
                                           {MicroBreathEnded, "MicroBreathEnded"}});
}
constexpr auto json_form(json::For<Shortcut>) {
  return json::record<Shortcut>("Shortcut", json::field("name", &Shortcut::name));
}
constexpr auto json_form(json::For<Settings>) {
  using T = Settings;
  // Only the pattern and the scheduler must be present; the rest fall back to the defaults of
  // Settings. A new field needs json::defaulted or an optional type too, or files saved before it
  // would fail to parse and load as the defaults.
  return json::record<T>("Settings", json::field("pattern", &T::pattern), json::field("scheduler", &T::scheduler),
                         json::field("micro_reminders", &T::micro_reminders, json::defaulted),
                         json::field("auto_pause", &T::auto_pause, json::defaulted),
                         json::field("visuals", &T::visuals, json::defaulted),
                         json::field("launch_at_login", &T::launch_at_login, json::defaulted),
                         json::field("completed_onboarding", &T::completed_onboarding, json::defaulted),
                         json::field("shortcuts", &T::shortcuts, json::defaulted),
                         json::field("streak_settings", &T::streak_settings, json::defaulted));
}

}  // namespace tolvi::settings
