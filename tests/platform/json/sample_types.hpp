/*
 * Pairs plain value types with json_form overloads that describe their JSON shape. An overload is
 * chosen by its json::For<T> argument and returns a constexpr description: a record of member
 * pointers, a tagged variant, a table of enum names, or an object with its own read and write.
 * Records nest through their member types, so Settings brings together the pattern, scheduler,
 * reminder, visual and break-day types declared before it. Its defaulted equality compares whole
 * settings member by member.
 */
#pragma once
// Small records in the shapes the program's settings and session records take, declared the way the
// program's modules declare theirs.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/json/json.hpp"

namespace tolvi::json_test {

namespace json = tolvi::json;

// Externally tagged, records as payloads.
struct PatternStatic {
  std::int32_t preset_id = 0;
  double countdown_seconds = 0.0;
  std::uint32_t rounds = 0;
  // countdown_seconds is compared exactly, with no tolerance, and a NaN there makes a value
  // unequal to itself.
  friend bool operator==(const PatternStatic&, const PatternStatic&) = default;
};
// The field strings are the JSON keys and stand apart from the C++ names: renaming a member leaves
// the stored format alone, while editing a string changes it.
constexpr auto json_form(json::For<PatternStatic>) {
  return json::record<PatternStatic>("BreathingPatternConfigStatic",
                                     json::field("preset_id", &PatternStatic::preset_id),
                                     json::field("countdown_seconds", &PatternStatic::countdown_seconds),
                                     json::field("rounds", &PatternStatic::rounds));
}

struct PatternPlaylist {
  std::int32_t playlist_id = 0;
  friend bool operator==(const PatternPlaylist&, const PatternPlaylist&) = default;
};
constexpr auto json_form(json::For<PatternPlaylist>) {
  return json::record<PatternPlaylist>("BreathingPatternConfigPlaylist",
                                       json::field("playlist_id", &PatternPlaylist::playlist_id));
}

using Pattern = std::variant<PatternStatic, PatternPlaylist>;
// Tags follow the order of the variant's alternatives, so "Static" belongs to PatternStatic at
// index 0 and "Playlist" to PatternPlaylist at index 1. Adding or moving an alternative needs the
// same change in this list.
constexpr auto json_form(json::For<Pattern>) { return json::externally_tagged<Pattern>({"Static", "Playlist"}); }

// Internally tagged by "mode".
struct Fixed {
  std::uint64_t minutes = 0;
  friend bool operator==(const Fixed&, const Fixed&) = default;
};
constexpr auto json_form(json::For<Fixed>) {
  return json::record<Fixed>("Fixed", json::field("minutes", &Fixed::minutes));
}

struct Random {
  std::uint64_t min_minutes = 0;
  std::uint64_t max_minutes = 0;
  friend bool operator==(const Random&, const Random&) = default;
};
constexpr auto json_form(json::For<Random>) {
  return json::record<Random>("Random", json::field("min_minutes", &Random::min_minutes),
                              json::field("max_minutes", &Random::max_minutes));
}

// Deriving from std::variant makes a distinct type, where an alias would be just another name for
// the variant. The inherited constructors let a Fixed or Random convert to it directly.
struct IntervalMode : std::variant<Fixed, Random> {
  using variant::variant;
};
constexpr auto json_form(json::For<IntervalMode>) {
  // The tag shares one object with the record's fields, as in {"mode": "fixed", "minutes": 45}. An
  // alternative therefore has to be a record, and must not have a field named "mode" itself.
  return json::internally_tagged<IntervalMode>("IntervalMode", "mode", {"fixed", "random"});
}

// Optional sub-records and a one-value unit enum.
struct ActiveHours {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  friend bool operator==(const ActiveHours&, const ActiveHours&) = default;
};
constexpr auto json_form(json::For<ActiveHours>) {
  return json::record<ActiveHours>("ActiveHours", json::field("start", &ActiveHours::start),
                                   json::field("end", &ActiveHours::end));
}

enum class NotificationType { BreathingPrompt };
constexpr auto json_form(json::For<NotificationType>) {
  return json::unit_enum<NotificationType>({{NotificationType::BreathingPrompt, "BreathingPrompt"}});
}

struct Notification {
  NotificationType notification_type = NotificationType::BreathingPrompt;
  std::uint64_t duration = 0;
  friend bool operator==(const Notification&, const Notification&) = default;
};
constexpr auto json_form(json::For<Notification>) {
  return json::record<Notification>("Notification", json::field("notification_type", &Notification::notification_type),
                                    json::field("duration", &Notification::duration));
}

struct SchedulerConfig {
  // Starts at 45 minutes. Without the initializer it would hold the first alternative with its own
  // default, Fixed{0}.
  IntervalMode interval = Fixed{45};
  // An empty optional keeps "no active hours" apart from ActiveHours{}, which is a present value
  // with start and end both 0.
  std::optional<ActiveHours> active_hours;
  std::optional<Notification> notification;
  // For interval this uses std::variant's operator==, which accepts the derived type by deducing
  // its base, so IntervalMode needs no operator of its own.
  friend bool operator==(const SchedulerConfig&, const SchedulerConfig&) = default;
};
constexpr auto json_form(json::For<SchedulerConfig>) {
  return json::record<SchedulerConfig>("SchedulerConfig", json::field("interval", &SchedulerConfig::interval),
                                       json::field("active_hours", &SchedulerConfig::active_hours),
                                       json::field("notification", &SchedulerConfig::notification));
}

// Defaulted fields.
struct MicroReminders {
  bool enabled = true;
  std::uint64_t interval_minutes = 15;
  std::uint32_t rounds = 4;
  std::optional<std::int32_t> preset_id;
  friend bool operator==(const MicroReminders&, const MicroReminders&) = default;
};
// Only enabled and rounds are marked defaulted. interval_minutes is not, although it starts at 15
// when the struct is built in code.
constexpr auto json_form(json::For<MicroReminders>) {
  return json::record<MicroReminders>("MicroRemindersSettings",
                                      json::field("enabled", &MicroReminders::enabled, json::defaulted),
                                      json::field("interval_minutes", &MicroReminders::interval_minutes),
                                      json::field("rounds", &MicroReminders::rounds, json::defaulted),
                                      json::field("preset_id", &MicroReminders::preset_id));
}

// A map keyed by a unit enum.
enum class Trigger { BreathingStarted, BreathingEnded, MicroBreathStarted, MicroBreathEnded };
// Shortcuts is sorted by the numeric order of these enumerators, so iteration runs from
// BreathingStarted to MicroBreathEnded. Reordering them changes that sequence but not the stored
// names, which are bound to the values one by one here.
constexpr auto json_form(json::For<Trigger>) {
  return json::unit_enum<Trigger>({{Trigger::BreathingStarted, "BreathingStarted"},
                                   {Trigger::BreathingEnded, "BreathingEnded"},
                                   {Trigger::MicroBreathStarted, "MicroBreathStarted"},
                                   {Trigger::MicroBreathEnded, "MicroBreathEnded"}});
}

struct Shortcut {
  std::string name;
  friend bool operator==(const Shortcut&, const Shortcut&) = default;
};
constexpr auto json_form(json::For<Shortcut>) {
  return json::record<Shortcut>("Shortcut", json::field("name", &Shortcut::name));
}

using Shortcuts = std::map<Trigger, std::vector<Shortcut>>;

// A type with a reader of its own.
enum class Weekday { Mon, Tue, Wed, Thu, Fri, Sat, Sun };
// Several spellings map to one day, which a table with one name per value cannot express: "mon",
// "Mon" and "MONDAY" all read as Mon, but writing gives "Mon".
struct WeekdayForm {
  // out is assigned only on a match, so a failed read leaves the caller's value as it was.
  bool read(json::Node n, Weekday& out) const;
  // d must be one of the seven enumerators, since its number is used directly as an index into the
  // name table.
  void write(Weekday d, json::Writer& w) const;
};
// The form object has no state, so an empty one is returned by value.
constexpr WeekdayForm json_form(json::For<Weekday>) { return {}; }

struct DynamicSkipDays {
  std::uint64_t allowed = 0;
  friend bool operator==(const DynamicSkipDays&, const DynamicSkipDays&) = default;
};
constexpr auto json_form(json::For<DynamicSkipDays>) {
  return json::record<DynamicSkipDays>("DynamicSkipDays", json::field("allowed", &DynamicSkipDays::allowed));
}

struct FixedRestDays {
  // Order and repeats count in comparison: {Sat, Sun} and {Sun, Sat} are different values.
  std::vector<Weekday> rest_days;
  friend bool operator==(const FixedRestDays&, const FixedRestDays&) = default;
};
constexpr auto json_form(json::For<FixedRestDays>) {
  return json::record<FixedRestDays>("FixedRestDays", json::field("rest_days", &FixedRestDays::rest_days));
}

struct BreakDays : std::variant<DynamicSkipDays, FixedRestDays> {
  using variant::variant;
};
constexpr auto json_form(json::For<BreakDays>) {
  return json::externally_tagged<BreakDays>({"DynamicSkipDays", "FixedRestDays"});
}

// Bare numbers as payloads, two alternatives of one type.
struct MinCompletion : std::variant<double, std::uint64_t, std::uint64_t> {
  using variant::variant;
};
// Two alternatives share a type, so only the index tells them apart: 0 is CompletionRate, 1 is
// BreathCycles and 2 is MinSessionCount. Converting a plain std::uint64_t is ambiguous and
// std::get<std::uint64_t> does not compile, so build with std::in_place_index and read by index.
constexpr auto json_form(json::For<MinCompletion>) {
  return json::externally_tagged<MinCompletion>({"CompletionRate", "BreathCycles", "MinSessionCount"});
}

// Variants with and without data side by side.
struct StartNow {};
struct Skip {};
struct Finished {};
// The three empty structs define no operator==, so this variant cannot be compared with ==. Check
// index() instead and, for "Snooze" at index 2, the number it carries.
struct NotificationAction : std::variant<StartNow, Skip, std::uint64_t, Finished> {
  using variant::variant;
};
constexpr auto json_form(json::For<NotificationAction>) {
  return json::externally_tagged<NotificationAction>({"StartNow", "Skip", "Snooze", "Finished"});
}

// Read in two stored shapes, written in the newer one.
enum class OrbAnimationMode { Default, Uneven };
// The newer shape spells the modes with a capital, while the older shape keeps its mode as a plain
// string that is compared with lower-case "default" and does not pass through this table.
constexpr auto json_form(json::For<OrbAnimationMode>) {
  return json::unit_enum<OrbAnimationMode>(
      {{OrbAnimationMode::Default, "Default"}, {OrbAnimationMode::Uneven, "Uneven"}});
}

struct FlatOrb {
  OrbAnimationMode orb_animation_mode = OrbAnimationMode::Default;
  double orb_unevenness = 0.0;
  friend bool operator==(const FlatOrb&, const FlatOrb&) = default;
};
constexpr auto json_form(json::For<FlatOrb>) {
  return json::record<FlatOrb>("FlatOrbVisualization", json::field("orb_animation_mode", &FlatOrb::orb_animation_mode),
                               json::field("orb_unevenness", &FlatOrb::orb_unevenness));
}

// With no members, two values are always equal; the choice of this alternative is all the
// information it carries.
struct Orb3D {
  friend bool operator==(const Orb3D&, const Orb3D&) = default;
};
constexpr auto json_form(json::For<Orb3D>) { return json::record<Orb3D>("Orb3DVisualization"); }

struct Visualization : std::variant<FlatOrb, Orb3D> {
  using variant::variant;
};
constexpr auto json_form(json::For<Visualization>) {
  return json::externally_tagged<Visualization>({"FlatOrbVisualization", "Orb3DVisualization"});
}

// Reading fills this from a braced list, fullscreen first and visualization second, so the member
// order matters.
struct Visuals {
  bool fullscreen = true;
  // Set explicitly because a default-built Visualization holds its first alternative, FlatOrb.
  Visualization visualization = Orb3D{};
  friend bool operator==(const Visuals&, const Visuals&) = default;
};
// Older data always turns into a FlatOrb: mode "default" with unevenness 5.0 reads as
// FlatOrb{Default, 5.0}. Writing that value gives the newer shape with a nested visualization, so
// the older shape is never written back.
struct VisualsForm {
  bool read(json::Node n, Visuals& out) const;
  void write(const Visuals& v, json::Writer& w) const;
};
constexpr VisualsForm json_form(json::For<Visuals>) { return {}; }

// Internally tagged by "kind", with an optional record inside.
enum class PhaseType { Countdown, Inhale, HoldIn, Exhale, HoldOut };
// The stored names are lower case with hyphens, so HoldIn is "hold-in", unlike the Trigger names,
// which repeat their enumerators.
constexpr auto json_form(json::For<PhaseType>) {
  return json::unit_enum<PhaseType>({{PhaseType::Countdown, "countdown"},
                                     {PhaseType::Inhale, "inhale"},
                                     {PhaseType::HoldIn, "hold-in"},
                                     {PhaseType::Exhale, "exhale"},
                                     {PhaseType::HoldOut, "hold-out"}});
}

struct Phase {
  PhaseType phase_type = PhaseType::Inhale;
  std::uint64_t duration_ms = 0;
  double completion_rate = 0.0;
  friend bool operator==(const Phase&, const Phase&) = default;
};
constexpr auto json_form(json::For<Phase>) {
  return json::record<Phase>("BreathSessionSequencePhaseStats", json::field("phase_type", &Phase::phase_type),
                             json::field("duration_ms", &Phase::duration_ms),
                             json::field("completion_rate", &Phase::completion_rate));
}

struct DayStats {
  std::uint64_t sessions = 0;
  double completion_rate = 0.0;
  friend bool operator==(const DayStats&, const DayStats&) = default;
};
constexpr auto json_form(json::For<DayStats>) {
  return json::record<DayStats>("DayStats", json::field("sessions", &DayStats::sessions),
                                json::field("completion_rate", &DayStats::completion_rate));
}

struct Practiced {
  std::string date;
  DayStats stats;
  friend bool operator==(const Practiced&, const Practiced&) = default;
};
constexpr auto json_form(json::For<Practiced>) {
  return json::record<Practiced>("Practiced", json::field("date", &Practiced::date),
                                 json::field("stats", &Practiced::stats));
}

struct Rest {
  std::string date;
  // Optional here but a plain member in Practiced, so a rest day can exist without figures. An
  // empty optional is not equal to one holding a zeroed DayStats.
  std::optional<DayStats> stats;
  friend bool operator==(const Rest&, const Rest&) = default;
};
constexpr auto json_form(json::For<Rest>) {
  return json::record<Rest>("Rest", json::field("date", &Rest::date), json::field("stats", &Rest::stats));
}

struct StreakDay : std::variant<Practiced, Rest> {
  using variant::variant;
};
// Both alternatives have the keys date and stats, so the field names cannot tell them apart; the
// "kind" value does.
constexpr auto json_form(json::For<StreakDay>) {
  return json::internally_tagged<StreakDay>("StreakDay", "kind", {"practiced", "rest"});
}

// A whole settings file.
struct Settings {
  // Positional: preset_id 1, a countdown of 10 seconds and 8 rounds. Reordering the members of
  // PatternStatic would change what these numbers mean.
  Pattern pattern = PatternStatic{1, 10.0, 8};
  SchedulerConfig scheduler;
  MicroReminders micro_reminders;
  Visuals visuals;
  bool launch_at_login = true;
  Shortcuts shortcuts;
  BreakDays break_days = DynamicSkipDays{2};
  // Index 2 selects MinSessionCount with the value 3. The number alone could not choose between
  // the two std::uint64_t alternatives.
  MinCompletion min_completion = MinCompletion(std::in_place_index<2>, 3u);
  friend bool operator==(const Settings&, const Settings&) = default;
};
// pattern and scheduler carry no defaulted mark, though both have starting values when a Settings
// is built in code; the other six fields carry it.
constexpr auto json_form(json::For<Settings>) {
  return json::record<Settings>("Settings", json::field("pattern", &Settings::pattern),
                                json::field("scheduler", &Settings::scheduler),
                                json::field("micro_reminders", &Settings::micro_reminders, json::defaulted),
                                json::field("visuals", &Settings::visuals, json::defaulted),
                                json::field("launch_at_login", &Settings::launch_at_login, json::defaulted),
                                json::field("shortcuts", &Settings::shortcuts, json::defaulted),
                                json::field("break_days", &Settings::break_days, json::defaulted),
                                json::field("min_completion", &Settings::min_completion, json::defaulted));
}

}  // namespace tolvi::json_test

namespace tolvi::json_test {

// An enum with no enumerators, so its form is built from no names at all. Nothing{} is still a
// valid value, the number 0, but no name belongs to it.
enum class Nothing {};
constexpr auto json_form(json::For<Nothing>) { return json::unit_enum<Nothing>(); }

}  // namespace tolvi::json_test
