/*
 * Reads and writes the settings values that a plain field list cannot express: visuals, which come
 * in two shapes, and weekdays, which have several spellings. Visuals are tried as the current
 * record, then as the older flat one, which from_v1 converts; weekday text goes through day_index
 * to a position in the name tables. Writing knows one form for each, so a value read in an older
 * form or a long spelling comes out in the current one.
 */
#include "settings/json.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tolvi::settings {

namespace {

// The form every save writes.
struct VisualsSettingsV2Repr {
  bool fullscreen = true;
  Visualization visualization;
};
constexpr auto json_form(json::For<VisualsSettingsV2Repr>) {
  using T = VisualsSettingsV2Repr;
  // Neither key is json::defaulted, so both must be there; an older flat object, which has no
  // "visualization", therefore does not read as this form.
  return json::record<T>("VisualsSettingsV2Repr", json::field("fullscreen", &T::fullscreen),
                         json::field("visualization", &T::visualization));
}

// The older flat form, read and converted, never written.
struct VisualsSettingsV1 {
  bool fullscreen = true;
  // A flat object without this key becomes an uneven orb; one without the next key gets an
  // unevenness of 20.
  std::string orb_animation_mode = "uneven";
  double orb_unevenness = 20.0;
};
constexpr auto json_form(json::For<VisualsSettingsV1>) {
  using T = VisualsSettingsV1;
  return json::record<T>("VisualsSettingsV1", json::field("fullscreen", &T::fullscreen, json::defaulted),
                         json::field("orb_animation_mode", &T::orb_animation_mode, json::defaulted),
                         json::field("orb_unevenness", &T::orb_unevenness, json::defaulted));
}

VisualsSettings from_v1(const VisualsSettingsV1& v1) {
  // Only the exact lower-case text was ever written for the plain orb; anything else was uneven.
  const auto mode = v1.orb_animation_mode == "default" ? OrbAnimationMode::Default : OrbAnimationMode::Uneven;
  // The unevenness is carried over in either mode: "default" with 5 becomes a Default orb that
  // still holds 5.
  return {v1.fullscreen, FlatOrbVisualization{mode, v1.orb_unevenness}};
}

// In the order of Weekday, Monday at 0, because WeekdayForm casts the index to the enum. The first
// three letters of each name also serve as its short form.
constexpr std::array<std::string_view, 7> day_names = {"monday", "tuesday",  "wednesday", "thursday",
                                                       "friday", "saturday", "sunday"};
constexpr std::array<std::string_view, 7> short_day_names = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// ASCII letters only: the C library's folding follows the locale, and in Turkish "I" is no "i".
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds only `text`; `lower_case` must already be in lower case or nothing matches.
bool same_letters(std::string_view text, std::string_view lower_case) {
  if (text.size() != lower_case.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ascii_lower(text[i]) != lower_case[i]) return false;
  }
  return true;
}

// Monday to Sunday, or day_names.size() when the text names no day.
std::size_t day_index(std::string_view text) {
  if (text.size() < 3) return day_names.size();
  for (std::size_t day = 0; day < day_names.size(); ++day) {
    const std::string_view name = day_names[day];
    // "TUE" and "Tuesday" both give 1. "Tues" passes the prefix test but is neither three letters
    // long nor the whole name, so it names no day.
    if (same_letters(text.substr(0, 3), name.substr(0, 3)) && (text.size() == 3 || same_letters(text, name))) {
      return day;
    }
  }
  return day_names.size();
}

}  // namespace

bool VisualsSettingsForm::read(json::Node n, VisualsSettings& out) const {
  // The stricter form goes first. The older one has a default for each key, so {"fullscreen":
  // false} ends up there and becomes an uneven flat orb.
  if (VisualsSettingsV2Repr v2; n.try_read(v2)) {
    out = {v2.fullscreen, v2.visualization};
    return true;
  }
  if (VisualsSettingsV1 v1; n.try_read(v1)) {
    out = from_v1(v1);
    return true;
  }
  return n.fail("data did not match any variant of untagged enum VisualsSettingsVersioned");
}

void VisualsSettingsForm::write(const VisualsSettings& v, json::Writer& w) const {
  w.write(VisualsSettingsV2Repr{v.fullscreen, v.visualization});
}

bool WeekdayForm::read(json::Node n, Weekday& out) const {
  if (n.kind() != json::Kind::string) return n.invalid_type("Weekday");
  const std::size_t day = day_index(n.as_string());
  // The size, 7, means no match and must be caught before the cast, as no Weekday has that value.
  if (day == day_names.size()) return n.fail("short or long weekday names expected");
  out = static_cast<Weekday>(day);
  return true;
}

void WeekdayForm::write(Weekday day, json::Writer& w) const {
  w.string(short_day_names[static_cast<std::size_t>(day)]);
}

}  // namespace tolvi::settings
