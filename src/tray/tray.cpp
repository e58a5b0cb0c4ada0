#include "tray/tray.hpp"

#include <utility>

#include "platform/fs/files.hpp"
#include "platform/log/log.hpp"
#include "scheduler/prompt.hpp"
#include "scheduler/snooze.hpp"
#include "windows/app_window.hpp"

namespace tolvi::tray {
namespace {

const log::Target log_tray{"tolvi_lib::tray"};

constexpr std::uint64_t half_hour_seconds = 1800;
constexpr std::uint64_t hour_seconds = 3600;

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

std::string status_text(bool engaged, const std::optional<std::string>& reason) {
  if (!engaged) return " ";
  if (reason == "camera") return "Camera in use";
  if (reason == "microphone") return "Mic in use";
  return "Auto-paused";
}

void breathe_now(shell::App& app) {
  auto manager = scheduler::scheduler_of(app);
  bool claimed = false;
  {
    auto m = manager->lock();
    if (!m->active) {
      m->active = scheduler::breathing_prompt_entry;
      claimed = true;
    }
  }
  if (!claimed) {
    log_tray.warn("tray: breathe now ignored, a scheduler is already active");
    return;
  }
  log_tray.info("tray: breathe now requested");
  scheduler::trigger_prompt(manager, scheduler::breathing_prompt_entry, std::nullopt);
}

void toggle_pause(TrayController& tray, shell::App& app) {
  auto manager = scheduler::scheduler_of(app);
  bool paused = false;
  {
    auto m = manager->lock();
    if (auto timed = std::exchange(m->timed_pause_cancel, nullptr)) timed->notify_one();
    paused = !m->paused;
    m->paused = paused;
  }
  log_tray.info("tray: reminders {} manually", paused ? "paused" : "resumed");
  set_pause_item_text(tray, app, paused);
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
    auto created = app.create_window(*definition);
    if (!created) {
      log_tray.error("tray: failed to create settings window: {}", created.error().message);
      return;
    }
    window = std::move(*created);
  }
  (void)window->show();
  (void)window->set_focus();
}

}  // namespace

void TrayController::show_paused(shell::App& app, bool paused) { set_pause_item_text(*this, app, paused); }

std::expected<void, std::string> build_tray(shell::App& app) {
  const auto dir = app.resource_dir();
  auto normal = load_image(dir / normal_image_file);
  if (!normal) return std::unexpected(normal.error());
  auto paused = load_image(dir / paused_image_file);
  if (!paused) return std::unexpected(paused.error());

  auto controller = std::make_shared<TrayController>(std::move(*normal), std::move(*paused));
  app.state().manage(controller);
  app.state().manage(std::shared_ptr<scheduler::PauseIndicator>(controller));

  if (auto created = app.create_tray(tray_id, controller->normal_image(), menu(), on_tray_event); !created)
    return std::unexpected(created.error().message);
  log_tray.info("tray built");
  return {};
}

void on_tray_event(shell::App& app, const std::string& id) {
  handle_tray_menu_event(app.state().get<TrayController>(), app, id);
}

void handle_tray_menu_event(TrayController& tray, shell::App& app, std::string_view id) {
  if (id == "quit") {
    app.exit(0);
  } else if (id == "settings") {
    open_settings_window(app);
  } else if (id == "pause_30") {
    scheduler::start_timed_pause(scheduler::scheduler_of(app), half_hour_seconds, app);
  } else if (id == "pause_60") {
    scheduler::start_timed_pause(scheduler::scheduler_of(app), hour_seconds, app);
  } else if (id == "show_prompt") {
    breathe_now(app);
  } else if (id == "toggle_pause") {
    toggle_pause(tray, app);
  }
}

void set_pause_item_text(TrayController& tray, shell::App& app, bool paused) {
  {
    auto item = tray.toggle_item().lock();
    app.post_to_main([&app, id = item->id, text = paused ? "Resume Reminders" : "Pause Reminders"] {
      if (auto icon = app.tray(tray_id)) (void)icon->set_item_text(id, text);
    });
  }
  refresh_tray_icon(tray, app);
}

void update_auto_pause_status(shell::App& app, bool engaged, const std::optional<std::string>& reason) {
  auto& tray = app.state().get<TrayController>();
  {
    auto item = tray.status_item().lock();
    app.post_to_main([&app, id = item->id, text = status_text(engaged, reason)] {
      if (auto icon = app.tray(tray_id)) {
        (void)icon->set_item_text(id, text);
        (void)icon->set_item_enabled(id, false);
      }
    });
  }
  refresh_tray_icon(tray, app);
}

void refresh_tray_icon(TrayController& tray, shell::App& app) {
  // The flags are read when the change is applied, so the last change queued shows the state
  // that holds then, whichever thread asked first.
  app.post_to_main([&app, normal = tray.normal_image(), paused = tray.paused_image()] {
    bool held = false;
    {
      auto manager = scheduler::scheduler_of(app);
      auto m = manager->lock();
      held = m->paused || m->auto_paused;
    }
    if (auto icon = app.tray(tray_id)) (void)icon->set_icon(held ? paused : normal);
  });
}

}  // namespace tolvi::tray
