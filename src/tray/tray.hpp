#pragma once
// The tray icon and its menu: the program's permanent face. Built once during start-up (its error
// stops start-up); `TrayController` then lives in the state registry, where the timed pause and the
// auto-pause monitor find it (the timed pause as the scheduler's `PauseIndicator`).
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
#include "scheduler/manager.hpp"

namespace tolvi::tray {

inline constexpr const char* tray_id = "settings";
inline constexpr const char* normal_image_file = "tray_icon_osx.png";
inline constexpr const char* paused_image_file = "tray_icon_paused_osx.png";

// A menu item the controller changes: its id within the tray.
struct MenuItemRef {
  std::string id;
};

class TrayController final : public scheduler::PauseIndicator {
 public:
  TrayController(std::filesystem::path normal_image, std::filesystem::path paused_image)
      : normal_image_(std::move(normal_image)), paused_image_(std::move(paused_image)) {}

  const std::filesystem::path& normal_image() const { return normal_image_; }
  const std::filesystem::path& paused_image() const { return paused_image_; }
  // Held while a change of the item is queued, so requests from several threads keep one order.
  Mutex<MenuItemRef>& toggle_item() { return toggle_item_; }
  Mutex<MenuItemRef>& status_item() { return status_item_; }

  void show_paused(shell::App& app, bool paused) override;

 private:
  std::filesystem::path normal_image_;
  std::filesystem::path paused_image_;
  Mutex<MenuItemRef> toggle_item_{MenuItemRef{"toggle_pause"}};
  Mutex<MenuItemRef> status_item_{MenuItemRef{"auto_status"}};
};

// Main thread, once. Fails when an image in the resource directory cannot be read or the shell
// cannot make the tray.
std::expected<void, std::string> build_tray(shell::App& app);

// The menu's handler: main thread.
void on_tray_event(shell::App& app, const std::string& id);
void handle_tray_menu_event(TrayController& tray, shell::App& app, std::string_view id);

// Any thread, without the scheduler lock.
void set_pause_item_text(TrayController& tray, shell::App& app, bool paused);
// `reason`: the condition that holds ("microphone", "camera"), if any.
void update_auto_pause_status(shell::App& app, bool engaged, const std::optional<std::string>& reason);
void refresh_tray_icon(TrayController& tray, shell::App& app);

}  // namespace tolvi::tray
