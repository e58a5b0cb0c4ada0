#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "platform/log/log.hpp"
#include "window_position/log_target.hpp"
#include "window_position/window_position.hpp"

namespace tolvi::window_position {
namespace {

constexpr std::int64_t micro_breath_bottom_gap = 180;
constexpr std::int64_t notification_margin = 100;

// Placement is worked out in 64 bits, so monitors far out on the virtual desktop cannot wrap it;
// what lands beyond the 32-bit desktop stops at its edge.
std::int32_t to_coordinate(std::int64_t v) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// None, after the Warn line, when the window lies on no monitor at all (no display attached): its
// place cannot be worked out, so it stays where the shell put it and start-up goes on.
std::expected<std::optional<shell::Monitor>, std::string> monitor_of(const shell::Window& window) {
  auto monitor = window.current_monitor();
  if (!monitor) return std::unexpected(monitor.error().message);
  if (!*monitor) log_position.warn("no monitor for {}, leaving it where it is", window.label());
  return *monitor;
}

std::expected<void, std::string> place_micro_breath(shell::App& app, const PositionTracker& tracker,
                                                    const shell::Window& window) {
  if (restore_window_position(app.data_dir(), tracker, window)) return {};
  auto monitor = monitor_of(window);
  if (!monitor) return std::unexpected(monitor.error());
  if (!*monitor) return {};
  auto size = window.outer_size();
  if (!size) return std::unexpected(size.error().message);
  const auto& m = **monitor;
  const std::int64_t x = std::int64_t{m.position.x} + m.size.width / 2 - size->width / 2;
  const std::int64_t y =
      std::int64_t{m.position.y} + std::int64_t{m.size.height} - std::int64_t{size->height} - micro_breath_bottom_gap;
  (void)window.set_position({to_coordinate(x), to_coordinate(y)});
  return {};
}

std::expected<void, std::string> place_notification(const shell::Window& window) {
  auto monitor = monitor_of(window);
  if (!monitor) return std::unexpected(monitor.error());
  if (*monitor) {
    auto size = window.outer_size();
    if (!size) return std::unexpected(size.error().message);
    const auto& m = **monitor;
    // Relative to the monitor in y as well: a monitor above or below the primary one gets the
    // window on itself, not at the desktop's y 100.
    const std::int64_t x =
        std::int64_t{m.position.x} + std::int64_t{m.size.width} - std::int64_t{size->width} - notification_margin;
    const std::int64_t y = std::int64_t{m.position.y} + notification_margin;
    (void)window.set_position({to_coordinate(x), to_coordinate(y)});
  }
  // Focusable, so a click on the card gives it the keys; never focused here: it would take the
  // keyboard from the user's work each time it shows.
  (void)window.set_focusable(true);
  return {};
}

}  // namespace

std::expected<void, std::string> place_windows(shell::App& app, const PositionTracker& tracker) {
  if (auto micro = app.get_window(label(AppWindow::MicroBreath))) {
    if (auto placed = place_micro_breath(app, tracker, *micro); !placed) return placed;
  }
  if (auto notification = app.get_window(label(AppWindow::Notification))) {
    if (auto placed = place_notification(*notification); !placed) return placed;
  }
  return {};
}

}  // namespace tolvi::window_position
