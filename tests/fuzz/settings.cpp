// The settings file as the program loads it: whatever the file holds, loading gives a record, and
// that record saves and loads back unchanged.
#include <fstream>
#include <variant>

#include "settings/json.hpp"
#include "settings/settings_file.hpp"
#include "tests/fuzz/program.hpp"

using namespace tolvi;

namespace {

// The bound depends on which alternative the variant holds: a rate lies in 0.05 to 1.0, a number
// of cycles or sessions is at least 1, and anything else passes. A NaN rate fails the comparisons,
// so it counts as out of bounds.
bool goal_in_bounds(const settings::StreakMinCompletion& goal) {
  if (const auto* rate = std::get_if<settings::CompletionRate>(&goal)) return rate->value >= 0.05 && rate->value <= 1.0;
  if (const auto* cycles = std::get_if<settings::BreathCycles>(&goal)) return cycles->value >= 1;
  if (const auto* sessions = std::get_if<settings::MinSessionCount>(&goal)) return sessions->value >= 1;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::Program program;
  const auto data_dir = program.app().data_dir();
  const auto path = settings::settings_path(data_dir);
  {
    // The block ends the stream's life, which flushes and closes the file before the load below
    // reads it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << fuzz::text(data, size);
  }
  const auto loaded = settings::load_settings_file(data_dir);
  fuzz::check(goal_in_bounds(loaded.streak_settings.criteria.min_completion), "a loaded streak goal is clamped");

  auto reread = json::from_str<settings::Settings>(json::to_string_pretty(loaded));
  fuzz::check(reread.has_value(), "what loading gave writes as a text that reads");
  // The check above aborts on an empty result, so this dereference has a value.
  fuzz::check(*reread == loaded, "what loading gave reads back unchanged");

  fuzz::check(settings::save_settings_file(data_dir, loaded).has_value(), "what loading gave saves");
  fuzz::check(settings::load_settings_file(data_dir) == loaded, "a saved record loads unchanged");
  return 0;
}
