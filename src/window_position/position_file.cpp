#include <cstdint>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "platform/fs/files.hpp"
#include "platform/log/log.hpp"
#include "window_position/log_target.hpp"
#include "window_position/window_position.hpp"

namespace tolvi::window_position {
namespace {

// The first monitor, in the shell's order, that holds the window's centre at `saved`. Widened to
// 64 bits: a position near the edge of the 32-bit range plus half a window must not wrap.
bool centre_is_on_a_monitor(const shell::Window& window, SavedPosition saved) {
  auto size = window.outer_size();
  if (!size) return false;
  auto monitors = window.available_monitors();
  if (!monitors) return false;
  const std::int64_t cx = std::int64_t{saved.x} + size->width / 2;
  const std::int64_t cy = std::int64_t{saved.y} + size->height / 2;
  for (const auto& m : *monitors) {
    const std::int64_t left = m.position.x, top = m.position.y;
    if (left <= cx && cx < left + m.size.width && top <= cy && cy < top + m.size.height) return true;
  }
  return false;
}

}  // namespace

std::filesystem::path position_file_path(const std::filesystem::path& data_dir, AppWindow window) {
  return data_dir / fmt::format("{}_position.json", label(window));
}

void save_window_position(const std::filesystem::path& data_dir, AppWindow window, std::int32_t x, std::int32_t y) {
  auto written = fs::write_atomically(position_file_path(data_dir, window), json::to_string(SavedPosition{x, y}));
  if (!written) {
    log_position.error("failed to save {} position: {}", label(window), written.error());
    return;
  }
  log_position.debug("saved {} position x={} y={}", label(window), x, y);
}

bool restore_window_position(const std::filesystem::path& data_dir, const PositionTracker& tracker,
                             const shell::Window& window) {
  const auto name = label(tracker.window);
  const auto path = position_file_path(data_dir, tracker.window);
  std::error_code unreachable;
  if (!std::filesystem::exists(std::filesystem::status(path, unreachable)) || unreachable) return false;

  auto text = fs::read_text(path);
  if (!text) {
    log_position.error("failed to read {} position: {}", name, text.error());
    return false;
  }
  // The record's 32-bit fields refuse values that do not fit, as the parse failure they are.
  auto saved = json::from_str<SavedPosition>(*text);
  if (!saved) {
    log_position.error("failed to parse {} position: {}", name, saved.error().message);
    return false;
  }
  if (!centre_is_on_a_monitor(window, *saved)) {
    log_position.info("saved {} position is off screen, ignoring", name);
    return false;
  }
  log_position.info("restoring {} position x={} y={}", name, saved->x, saved->y);
  return window.set_position({saved->x, saved->y}).has_value();
}

}  // namespace tolvi::window_position
