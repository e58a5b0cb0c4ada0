// A window position file as the program restores it: any text, 32-bit values near either end
// included, either moves the window to a place on a monitor or leaves it where it was.
#include <fstream>

#include "tests/fuzz/program.hpp"
#include "windows/app_window.hpp"

using namespace tolvi;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::Program program;
  auto& app = program.app();
  const auto& tracker = program.tracker();
  auto window = app.get_window(label(tracker.window));
  fuzz::check(window.has_value(), "the tracked window is there");
  {
    std::ofstream out(window_position::position_file_path(app.data_dir(), tracker.window),
                      std::ios::binary | std::ios::trunc);
    out << fuzz::text(data, size);
  }
  const auto before = window->outer_position();
  const bool moved = window_position::restore_window_position(app.data_dir(), tracker, *window);
  const auto after = window->outer_position();
  fuzz::check(before.has_value() && after.has_value(), "the window's position reads");
  if (!moved) {
    fuzz::check(after->x == before->x && after->y == before->y, "a refused file leaves the window where it was");
    return 0;
  }
  auto saved = json::from_str<window_position::SavedPosition>(fuzz::text(data, size));
  fuzz::check(saved.has_value(), "only a file that reads moves the window");
  fuzz::check(after->x == saved->x && after->y == saved->y, "the window goes where the file says");
  // Back to where the next input starts from.
  fuzz::check(window->set_position(*before).has_value(), "the window moves back");
  return 0;
}
