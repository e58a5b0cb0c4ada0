/*
 * Reads and writes two types whose JSON text needs handling of its own. Weekday names are looked
 * up in constant tables and become an enum value by position, then go out again in short form.
 * Visual settings are tried in one stored shape and then in another, both held as file-local
 * records, and are written in the first.
 */
#include "sample_types.hpp"

#include <array>
#include <cctype>

namespace tolvi::json_test {

namespace {

// Both tables run Monday first, like the Weekday enumerators, because reading casts an index to
// Weekday and writing does the reverse.
constexpr std::array<std::string_view, 7> long_names = {"monday", "tuesday",  "wednesday", "thursday",
                                                        "friday", "saturday", "sunday"};
constexpr std::array<std::string_view, 7> short_names = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values other than EOF, hence the cast to unsigned char.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

struct VisualsV2 {
  bool fullscreen = true;
  Visualization visualization;
};
constexpr auto json_form(json::For<VisualsV2>) {
  return json::record<VisualsV2>("VisualsSettingsV2Repr", json::field("fullscreen", &VisualsV2::fullscreen),
                                 json::field("visualization", &VisualsV2::visualization));
}

struct VisualsV1 {
  bool fullscreen = true;
  std::string orb_animation_mode = "uneven";
  double orb_unevenness = 20.0;
};
constexpr auto json_form(json::For<VisualsV1>) {
  return json::record<VisualsV1>("VisualsSettingsV1",
                                 json::field("fullscreen", &VisualsV1::fullscreen, json::defaulted),
                                 json::field("orb_animation_mode", &VisualsV1::orb_animation_mode, json::defaulted),
                                 json::field("orb_unevenness", &VisualsV1::orb_unevenness, json::defaulted));
}

}  // namespace

bool WeekdayForm::read(json::Node n, Weekday& out) const {
  if (n.kind() != json::Kind::string) return n.invalid_type("Weekday");
  const std::string_view text = n.as_string();
  for (std::size_t day = 0; day < long_names.size(); ++day) {
    const std::string_view name = long_names[day];
    // Takes exactly three letters or the whole name: "TUE" and "Tuesday" both give index 1, while
    // "tues" passes the prefix test, matches neither length and ends in the failure below.
    if (text.size() >= 3 && equal_ignoring_case(text.substr(0, 3), name.substr(0, 3)) &&
        (text.size() == 3 || equal_ignoring_case(text, name))) {
      out = static_cast<Weekday>(day);
      return true;
    }
  }
  return n.fail("short or long weekday names expected");
}

void WeekdayForm::write(Weekday d, json::Writer& w) const { w.string(short_names[static_cast<std::size_t>(d)]); }

bool VisualsForm::read(json::Node n, Visuals& out) const {
  // V2 goes first, so data that fits both shapes is taken as V2.
  if (VisualsV2 v2; n.try_read(v2)) {
    out = {v2.fullscreen, v2.visualization};
    return true;
  }
  if (VisualsV1 v1; n.try_read(v1)) {
    // Only the exact text "default" gives Default; other text, even "Default", gives Uneven.
    const auto mode = v1.orb_animation_mode == "default" ? OrbAnimationMode::Default : OrbAnimationMode::Uneven;
    out = {v1.fullscreen, FlatOrb{mode, v1.orb_unevenness}};
    return true;
  }
  return n.fail("data did not match any variant of untagged enum VisualsSettingsVersioned");
}

void VisualsForm::write(const Visuals& v, json::Writer& w) const { w.write(VisualsV2{v.fullscreen, v.visualization}); }

}  // namespace tolvi::json_test
