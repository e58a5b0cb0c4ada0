/*
 * Builds the tray icon and menu, carries out menu choices and keeps the texts and icon in step
 * with the scheduler. Menu choices that pause go to the scheduler and do not touch the tray; its
 * change callback comes back, possibly on another thread, and queues the updates on the main
 * thread. The item ids tie the menu, its handler and the controller together, so they have to
 * match in all three.
 */
#include "tray/tray.hpp"

#include <utility>

#include "onboarding/onboarding.hpp"
#include "platform/fs/files.hpp"
#include "platform/log/log.hpp"
#include "scheduler/prompt.hpp"
#include "scheduler/scheduler.hpp"
#include "windows/app_window.hpp"

namespace tolvi::tray {
namespace {

const log::Target log_tray{"tolvi_lib::tray"};

constexpr std::uint64_t half_hour_seconds = 1800;
constexpr std::uint64_t hour_seconds = 3600;

// Reads the file just to find an unreadable image during start-up; the content is dropped and the
// path is what the tray gets.
std::expected<std::filesystem::path, std::string> load_image(const std::filesystem::path& path) {
  if (auto read = fs::read_text(path); !read)
    return std::unexpected("failed to load tray icon " + path.string() + ": " + read.error());
  return path;
}

shell::TrayMenu menu() {
  const auto separator = shell::TrayItem::separator();
  return shell::TrayMenu{{
      {"show_prompt", "Breathe Now"},
      {"settings", "Settings"},
      separator,
      {"auto_status", " ", false},
      {"toggle_pause", "Pause Reminders"},
      {"pause_30", "Pause for 30 Minutes"},
      {"pause_60", "Pause for 1 Hour"},
      separator,
      {"quit", "Quit Tolvi"},
  }};
}

// The reasons are compared with the names the monitor's conditions return, so renaming one there
// falls through to "Auto-paused", as does a missing reason. The single blank matches the text the
// menu starts with.
std::string status_text(bool engaged, const std::optional<std::string>& reason) {
  if (!engaged) return " ";
  if (reason == "camera") return "Camera in use";
  if (reason == "microphone") return "Mic in use";
  return "Auto-paused";
}

void breathe_now(shell::App& app) {
  // The claim has to be granted before the prompt is triggered; otherwise the click ends in a Warn
  // line and no second prompt starts.
  auto claim = scheduler::scheduler_of(app)->try_claim_prompt(scheduler::Asker::manual, AppWindow::BreathingPrompt);
  if (claim.outcome != scheduler::Claim::granted) {
    log_tray.warn("tray: breathe now ignored, a scheduler is already active");
    return;
  }
  log_tray.info("tray: breathe now requested");
  scheduler::trigger_prompt(app, AppWindow::BreathingPrompt, std::nullopt);
}

void toggle_pause(shell::App& app) {
  // The call returns the state after the flip, which the log line needs. The menu text and icon
  // follow through the change callback.
  const bool paused = scheduler::scheduler_of(app)->toggle_pause();
  log_tray.info("tray: reminders {} manually", paused ? "paused" : "resumed");
}

// The flags are read when the change is applied, so the last change queued shows the state that
// holds then, whichever thread asked first.
void refresh_icon(const TrayController& tray, shell::App& app) {
  // Both paths are copied into the job, which may run after this call has returned and so must not
  // lean on the controller reference.
  app.post_to_main([&app, normal = tray.normal_image(), paused = tray.paused_image()] {
    const auto status = scheduler::scheduler_of(app)->status();
    if (auto icon = app.tray(tray_id)) (void)icon->set_icon(status.paused || status.auto_paused ? paused : normal);
  });
}

// A window the user asked for is brought to the front, also one that had to be made anew.
void open_settings_window(shell::App& app) {
  const std::string settings_label(label(AppWindow::Settings));
  auto window = app.get_window(settings_label);
  if (!window) {
    log_tray.info("tray: no settings window, creating");
    const auto* definition = app.window_definition(settings_label);
    if (!definition) {
      log_tray.error("tray: no window config for settings");
      return;
    }
    // Failing to make the window is logged and ends the request; the onboarding call below is
    // reached only with a window in hand.
    auto created = app.create_window(*definition);
    if (!created) {
      log_tray.error("tray: failed to create settings window: {}", created.error().message);
      return;
    }
    window = std::move(*created);
  }
  (void)window->show();
  (void)window->set_focus();
  onboarding::settings_window_shown(app);
}

// Any thread.
void show_scheduler_change(TrayController& tray, shell::App& app, scheduler::Change change,
                           const scheduler::Status& status) {
  // The text comes from the status handed in, while the icon job reads the flags later. If a pause
  // is undone before the main thread gets to it, the text goes to "Resume Reminders" and back to
  // "Pause Reminders", and both icon jobs find the final state.
  if (change == scheduler::Change::pause) {
    auto item = tray.toggle_item().lock();
    // The id is copied because the job can run after the guard is gone. If the tray cannot be
    // found by then, the job does nothing.
    app.post_to_main([&app, id = item->id, text = status.paused ? "Resume Reminders" : "Pause Reminders"] {
      if (auto icon = app.tray(tray_id)) (void)icon->set_item_text(id, text);
    });
  } else {
    auto item = tray.status_item().lock();
    app.post_to_main([&app, id = item->id, text = status_text(status.auto_paused, status.auto_pause_reason)] {
      if (auto icon = app.tray(tray_id)) {
        (void)icon->set_item_text(id, text);
        (void)icon->set_item_enabled(id, false);
      }
    });
  }
  refresh_icon(tray, app);
}

}  // namespace

std::expected<void, std::string> build_tray(shell::App& app) {
  const auto dir = app.resource_dir();
  // Both images are checked before anything is registered, so a bad one leaves no controller and
  // no tray behind.
  auto normal = load_image(dir / normal_image_file);
  if (!normal) return std::unexpected(normal.error());
  auto paused = load_image(dir / paused_image_file);
  if (!paused) return std::unexpected(paused.error());

  auto controller = std::make_shared<TrayController>(std::move(*normal), std::move(*paused));
  app.state().manage(controller);
  if (auto created = app.create_tray(tray_id, controller->normal_image(), menu(), handle_tray_menu_event); !created)
    return std::unexpected(created.error().message);
  // Subscribed after the tray exists, so a failed creation leaves no callback. The callback shares
  // ownership of the controller, which keeps it alive for as long as the subscription is held.
  scheduler::scheduler_of(app)->on_change(
      [&app, controller](scheduler::Change change, const scheduler::Status& status) {
        show_scheduler_change(*controller, app, change, status);
      });
  log_tray.info("tray built");
  if (!app.has_tray_host())
    log_tray.warn(
        "no tray host on the desktop: the tray icon is not shown; launch the program again to open its "
        "settings");
  return {};
}

bool open_settings_without_tray(shell::App& app) {
  // False tells the caller that a tray host is present and no window was opened.
  if (app.has_tray_host()) return false;
  log_tray.info("tray: no tray host, opening the settings for a launch without a link");
  open_settings_window(app);
  return true;
}

void handle_tray_menu_event(shell::App& app, std::string_view id) {
  // An id that matches no branch is ignored. The "settings" here is a menu item, apart from the
  // tray's own id, which has the same text.
  if (id == "quit") {
    app.exit(0);
  } else if (id == "settings") {
    open_settings_window(app);
  } else if (id == "pause_30") {
    scheduler::scheduler_of(app)->timed_pause(half_hour_seconds);
  } else if (id == "pause_60") {
    scheduler::scheduler_of(app)->timed_pause(hour_seconds);
  } else if (id == "show_prompt") {
    breathe_now(app);
  } else if (id == "toggle_pause") {
    toggle_pause(app);
  }
}

}  // namespace tolvi::tray
