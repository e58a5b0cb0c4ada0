/*
 * Turns window events into a hidden window or a delayed position write. A move passes from
 * track_moves to schedule_position_save, which takes the next generation number and spawns a
 * coroutine that carries it. After the sleep the coroutine writes only if the shared counter still
 * holds its number: three quick moves on a fresh counter take 1, 2 and 3, and only 3 writes.
 */
#include <chrono>
#include <filesystem>
#include <utility>
#include <variant>

#include <asio/awaitable.hpp>

#include "window_position/window_position.hpp"

namespace tolvi::window_position {
namespace {

using namespace std::chrono_literals;

// A drag sends a burst of moves; only a position that held this long is written.
constexpr auto quiet_before_save = 500ms;

// The tracker and path are taken by value because the coroutine outlives the call that spawned it;
// the runtime is a reference and must outlive the sleep.
asio::awaitable<void> save_when_quiet(PositionTracker tracker, rt::Runtime& runtime, std::filesystem::path data_dir,
                                      std::uint64_t generation, std::int32_t x, std::int32_t y) {
  co_await runtime.sleep(quiet_before_save);
  if (tracker.generation->load() == generation) save_window_position(data_dir, tracker.window, x, y);
}

}  // namespace

void hide_on_close_request(const shell::Window& window, shell::WindowEvent& event) {
  if (auto* close = std::get_if<shell::window_event::CloseRequested>(&event)) {
    // Closing a window only hides it, page and state intact.
    (void)window.hide();
    close->prevent_close();
  }
}

void track_moves(const PositionTracker& tracker, shell::App& app, const shell::Window& window,
                 const shell::WindowEvent& event) {
  if (const auto* moved = std::get_if<shell::window_event::Moved>(&event)) {
    if (window.label() == label(tracker.window))
      schedule_position_save(tracker, app.runtime(), app.data_dir(), moved->to.x, moved->to.y);
  }
}

void schedule_position_save(const PositionTracker& tracker, rt::Runtime& runtime, std::filesystem::path data_dir,
                            std::int32_t x, std::int32_t y) {
  // fetch_add returns the value before the addition, so the added 1 makes this save's number the
  // counter's new value.
  const std::uint64_t generation = tracker.generation->fetch_add(1) + 1;
  runtime.spawn(save_when_quiet(tracker, runtime, std::move(data_dir), generation, x, y));
}

}  // namespace tolvi::window_position
