#pragma once
// Where the windows go at start-up, and the micro-breath window's remembered place.
//
// The setup step calls `place_windows` once, on the main thread; the window-event hook calls
// `hide_on_close_request` and `track_moves` on the main thread for every event of every window. A move of the tracked
// window schedules a save that runs on the app's runtime 500 ms later and writes only if no later
// move came in meanwhile, so a drag writes the file once, with its last position.
//
// The position file is "{label}_position.json" in the application data directory, compact
// {"x":…,"y":…}. Log target: `tolvi_lib::window_position`.
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/json/json.hpp"
#include "platform/shell/app.hpp"
#include "windows/app_window.hpp"

namespace tolvi::window_position {

// Copies share one generation counter: the setup step and the window-event hook each hold one.
struct PositionTracker {
  // Grows by one on every move of the tracked window; never reset, never saved.
  std::shared_ptr<std::atomic<std::uint64_t>> generation = std::make_shared<std::atomic<std::uint64_t>>(0);
  AppWindow window = AppWindow::MicroBreath;
};

struct SavedPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const SavedPosition&) const = default;
};

constexpr auto json_form(json::For<SavedPosition>) {
  return json::record<SavedPosition>("SavedPosition", json::field("x", &SavedPosition::x),
                                     json::field("y", &SavedPosition::y));
}

// Places the micro-breath window (its remembered place when that is on a monitor, else centred
// with its bottom edge 180 px above its monitor's bottom) and the notification window (right edge
// 100 px left of its monitor's right edge, top 100 px below the monitor's top). Neither window is
// shown. A window that is not there is skipped; a window on no monitor at all stays where it is.
// Fails with the shell's error when a window's monitor or size cannot be read.
std::expected<void, std::string> place_windows(shell::App& app, const PositionTracker& tracker);

// The windows live as long as the program: a close request hides the window and is refused.
void hide_on_close_request(const shell::Window& window, shell::WindowEvent& event);

// A move of the tracked window schedules a save (panics with "failed to resolve app data dir: …"
// when there is no data directory); other events are not looked at.
void track_moves(const PositionTracker& tracker, shell::App& app, const shell::Window& window,
                 const shell::WindowEvent& event);

// The save runs on `runtime` and writes into `data_dir`.
void schedule_position_save(const PositionTracker& tracker, rt::Runtime& runtime, std::filesystem::path data_dir,
                            std::int32_t x, std::int32_t y);

std::filesystem::path position_file_path(const std::filesystem::path& data_dir, AppWindow window);

// Replaces the file atomically; a failure is logged and the old file stays.
void save_window_position(const std::filesystem::path& data_dir, AppWindow window, std::int32_t x, std::int32_t y);

// Moves `window` to the tracker's remembered place when the window's centre there lies on a
// monitor; true only when it was moved. A missing file says nothing; an unreadable or unparsable
// one (values beyond a 32-bit position included) is logged at Error.
bool restore_window_position(const std::filesystem::path& data_dir, const PositionTracker& tracker,
                             const shell::Window& window);

}  // namespace tolvi::window_position
