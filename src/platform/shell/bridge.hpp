#pragma once
// The one entry point from pages to the native side, shared by the GTK web views and the
// headless test pages (the protocol is docs/bridge.md). The caller's window is always the web
// view's own label, never anything a message says. Every message to one page goes through the
// main thread's queue, so replies and events reach it in order.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/shell/types.hpp"

namespace tolvi::shell {

class App;
struct Event;

// The script a page runs first, before the bridge script: it gives the page its window's label and
// the platform's name as `window.__TOLVI_INIT__`.
std::string page_prelude(std::string_view label, std::string_view platform);

class Bridge {
 public:
  explicit Bridge(App& app) : app_(app) {}

  // Main thread: one message text from the page of window `label`.
  void on_message(std::string_view label, std::string_view text);

  // Any thread: queue a message (JSON text) to the page of window `label`.
  void send(std::string label, std::string message);
  // Any thread: an event for a page registration; dropped when the page was made again meanwhile.
  void send_event(std::string label, std::uint32_t handler, const Event& event);
  // Any thread: one message of a channel the page opened by handing a callback number to a command
  // (the updater's download progress); the page's callback receives `message` as it stands.
  void send_channel(std::string label, std::uint32_t handler, const Json& message);

  // Main thread: the page of window `label` was made again. The old page's registrations go with
  // it, and replies to its calls are dropped: the new page numbers its calls and callbacks from
  // the start again, so a late answer to the old page would reach a call of the new one.
  void forget_page(std::string_view label);

 private:
  // How many times the page of each window was made again (main thread only).
  std::uint64_t generation(std::string_view label) const;

  App& app_;
  std::map<std::string, std::uint64_t, std::less<>> generations_;
};

}  // namespace tolvi::shell
