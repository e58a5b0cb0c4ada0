#pragma once
// The tray icon and its menu: the program's permanent face. Built once during start-up (its error
// stops start-up); `TrayController` then lives in the state registry. The tray follows the
// scheduler through its change signal (the pause toggle's text, the status line, the icon); no
// other module reaches into it. A pause change sets the toggle's text, an auto-pause change the
// status line ("Mic in use", "Camera in use", "Auto-paused" or " "); both then the icon, which
// shows the paused image while `paused` or `auto_paused` holds when the change is applied.
//
// Menu: "Breathe Now", "Settings", a separator, the disabled status line, "Pause Reminders",
// "Pause for 30 Minutes", "Pause for 1 Hour", a separator, "Quit Tolvi". The icon shows the paused
// image while reminders are paused or auto-paused.
//
// Texts and the icon change only on the main thread, in the order they were asked for, from
// whatever thread: each request is queued there at once. Log target: `tolvi_lib::tray`.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/shell/app.hpp"
#include "platform/sync/mutex.hpp"
#include "scheduler/scheduler.hpp"

namespace tolvi::tray {

inline constexpr const char* tray_id = "settings";
inline constexpr const char* normal_image_file = "tray_icon_osx.png";
inline constexpr const char* paused_image_file = "tray_icon_paused_osx.png";

// A menu item the controller changes: its id within the tray.
struct MenuItemRef {
  std::string id;
};

class TrayController {
 public:
  TrayController(std::filesystem::path normal_image, std::filesystem::path paused_image)
      : normal_image_(std::move(normal_image)), paused_image_(std::move(paused_image)) {}

  const std::filesystem::path& normal_image() const { return normal_image_; }
  const std::filesystem::path& paused_image() const { return paused_image_; }
  // Held while a change of the item is queued, so requests from several threads keep one order.
  Mutex<MenuItemRef>& toggle_item() { return toggle_item_; }
  Mutex<MenuItemRef>& status_item() { return status_item_; }

 private:
  std::filesystem::path normal_image_;
  std::filesystem::path paused_image_;
  Mutex<MenuItemRef> toggle_item_{MenuItemRef{"toggle_pause"}};
  Mutex<MenuItemRef> status_item_{MenuItemRef{"auto_status"}};
};

// Main thread, once, after the scheduler is registered. Fails when an image in the resource
// directory cannot be read or the shell cannot make the tray.
std::expected<void, std::string> build_tray(shell::App& app);

// A launch of the program without a link, handed over by the single-instance guard: while the
// desktop has no tray to show the icon, it opens the settings window (the program cannot be
// reached otherwise) and returns true; with a tray it does nothing. Main thread.
bool open_settings_without_tray(shell::App& app);

// The menu's handler, for the item `id`: main thread.
void handle_tray_menu_event(shell::App& app, std::string_view id);

}  // namespace tolvi::tray
