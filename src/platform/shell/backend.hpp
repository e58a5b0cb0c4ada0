#pragma once
// What a desktop backend fills in: raw window, loop and page operations. The rules above them
// (the bridge, command routing, permission checks, events, hooks) are written once in `App`, so
// the headless test backend runs the same code as the GTK one.
//
// Everything but `post_to_main` is called on the main thread only.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/tray.hpp"
#include "platform/shell/types.hpp"
#include "platform/shell/window_definition.hpp"
#include "platform/shell/window_op.hpp"

namespace tolvi::shell {

class App;

class Backend {
 public:
  virtual ~Backend() = default;

  // Called once by the App that owns the backend, before anything else.
  virtual void attach(App& app) = 0;

  // Any thread: runs `work` on the main thread, after the work posted before it.
  virtual void post_to_main(std::function<void()> work) = 0;
  // Ends the event loop; the process exits with `code`.
  virtual void exit(int code) = 0;

  virtual Result<> create_window(const WindowDefinition& definition) = 0;
  virtual bool has_window(std::string_view label) const = 0;
  virtual Result<> apply(std::string_view label, const WindowOp& op) = 0;
  virtual Result<Size> outer_size(std::string_view label) const = 0;
  virtual Result<Position> outer_position(std::string_view label) const = 0;
  virtual Result<bool> is_visible(std::string_view label) const = 0;
  virtual Result<std::optional<Monitor>> current_monitor(std::string_view label) const = 0;
  virtual Result<std::vector<Monitor>> monitors() const = 0;

  // Hands one bridge message (a JSON text) to the page of the window `label`.
  virtual void deliver(std::string_view label, const std::string& message) = 0;
  // Ends the web process the pages share and makes every window's page again in a new one, as at
  // start-up; no message of an old page is received after this returns. The windows' labels.
  virtual Result<std::vector<std::string>> renew_pages() = 0;
  // Ends the web process the pages share now, the pages staying without one until `renew_pages`,
  // and leaves no web process of pages made before behind: one the engine cannot end yet (stopped
  // as it started) goes on, and ends by itself once it has.
  virtual void end_pages_process() = 0;
  // Whether a web process serves the pages: false once theirs has gone without a word.
  virtual bool pages_have_process() = 0;
  // Asks the page of window `label` for an answer that costs it nothing; `answered` runs on the main
  // thread once its web process has given one, and not while the process gives none (stopped, or
  // caught in a loop). Nothing runs for a window that is gone.
  virtual void ping_page(std::string_view label, std::function<void()> answered) = 0;

  // Tray icons. The image is a PNG file; a selected item is reported through
  // `App::dispatch_tray_item` on the main thread.
  virtual Result<> create_tray(const std::string& tray_id, const std::filesystem::path& image,
                               const TrayMenu& menu) = 0;
  virtual Result<> set_tray_icon(std::string_view tray_id, const std::filesystem::path& image) = 0;
  virtual Result<> set_tray_item_text(std::string_view tray_id, std::string_view item_id, std::string_view text) = 0;
  virtual Result<> set_tray_item_enabled(std::string_view tray_id, std::string_view item_id, bool enabled) = 0;
  // Whether the desktop has a tray now that shows tray icons: without one the user cannot reach
  // the program through its icon.
  virtual bool has_tray_host() const = 0;

  // Tells the user why the program cannot start (someone started from the desktop sees no
  // standard error) and returns once they have read it, or after a while with nobody there.
  virtual void show_fatal_error(const std::string& title, const std::string& text) = 0;
};

}  // namespace tolvi::shell
