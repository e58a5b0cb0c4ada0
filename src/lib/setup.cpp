/*
 * Wires the program together in two stages. The hooks and two shared slots are installed first;
 * the setup hook then prepares the data folder and database, creates the scheduler, loads the
 * settings, registers the repositories, places the windows, builds the tray and starts the
 * background work. Steps leave their objects in the app's state, where later steps and the command
 * handlers look them up, so moving one can leave another without what it needs. A failure in the
 * data folder, the database or its tables panics, while one in the windows or the tray is returned
 * as an error.
 */
#include "lib/setup.hpp"

#include <filesystem>

#include "data/startup.hpp"
#include "deep_linking/deep_linking.hpp"
#include "deep_linking/queued_pattern.hpp"
#include "lib/commands.hpp"
#include "lib/log_target.hpp"
#include "onboarding/onboarding.hpp"
#include "platform/log/log.hpp"
#include "platform/log/panic_hook.hpp"
#include "platform/os/deep_links.hpp"
#include "platform/os/os_facts.hpp"
#include "platform/panic/panic.hpp"
#include "platform/sync/mutex.hpp"
#include "platform/time/local_zone.hpp"
#include "scheduler/kept_pages.hpp"
#include "scheduler/loop.hpp"
#include "scheduler/prompt.hpp"
#include "scheduler/scheduler.hpp"
#include "settings/settings_file.hpp"
#include "shortcuts/shortcuts.hpp"
#include "system_monitor/system_monitor.hpp"
#include "tray/tray.hpp"

namespace tolvi::lib {
namespace {

#ifdef NDEBUG
constexpr bool debug_build = false;
#else
constexpr bool debug_build = true;
#endif

std::filesystem::path prepare_data_dir(shell::App& app) {
  auto dir = app.data_dir();
  std::error_code error;
  // A folder that already exists is no error here, so first and later starts take the same path.
  std::filesystem::create_directories(dir, error);
  if (error) panic("failed to create app data dir: " + error.message());
  return dir;
}

// In this order: the playlist sections refer to the presets.
void register_repositories(shell::App& app, const data::SharedConnection& connection) {
  auto presets = data::init_breath_cycle_presets(connection);
  // Stopping here keeps the program from running with a command whose repository was never
  // registered.
  if (!presets) panic(presets.error());
  app.state().emplace<data::PresetRepositoryState>(std::move(*presets));
  auto playlists = data::init_playlist_tables(connection);
  if (!playlists) panic(playlists.error());
  app.state().emplace<data::PlaylistRepositoryState>(std::move(*playlists));
  auto sessions = data::init_breath_session_stats_table(connection);
  if (!sessions) panic(sessions.error());
  app.state().emplace<data::SessionRepositoryState>(std::move(*sessions));
}

// The local time of the reminders' active hours and of the statistics' calendar: the machine's
// zone, read again at each use. A zone registered before start-up (by a test) is kept.
const time::LocalZone& register_local_zone(shell::App& app) {
  if (!app.state().try_get<time::LocalZone>()) {
    app.state().emplace<time::LocalZone>(time::LocalZone::machine(
        [](const std::string& reason) { log_lib.warn("local time zone unknown ({}), using UTC", reason); }));
  }
  // The reference points into the app's state, which owns the zone, so it is good only while the
  // state keeps it.
  const auto& zones = app.state().get<time::LocalZone>();
  (void)zones.now();  // an unreadable zone is told at start
  return zones;
}

// The reminder engine's background work: one loop per reminder entry, the auto-pause monitor, the
// shortcut listeners and the deep-link listener.
void start_schedulers(shell::App& app) {
  log_lib.info("starting schedulers");
  // The scheduler and the settings must both be in the app's state by now; setup registers them
  // before it calls this function.
  auto scheduler = scheduler::scheduler_of(app);
  // A shared pointer and not a copy: the loops and the monitor get the same guarded object that
  // save_settings later writes into.
  auto settings = app.state().get_shared<Mutex<settings::Settings>>();
  scheduler::start_scheduler_loops(scheduler, settings);
  // The camera and microphone probes of this machine, unless conditions were registered (tests).
  auto registered = app.state().try_get<system_monitor::Conditions>();
  // Registered conditions are copied, so the state keeps its own while the monitor takes this one
  // by move.
  auto conditions = registered ? *registered : system_monitor::device_conditions();
  system_monitor::start_system_monitor({std::move(conditions)}, app.runtime(), settings,
                                       [scheduler](bool engaged, const std::optional<std::string>& reason) {
                                         // The callback holds its own share of the scheduler,
                                         // which therefore lives as long as the monitor keeps the
                                         // callback.
                                         system_monitor::on_auto_pause_change(*scheduler, engaged, reason);
                                       });
  shortcuts::register_shortcut_listeners(app);
  deep_linking::register_deep_link_handler(
      app.events(), app.state().get_shared<Mutex<deep_linking::QueuedPattern>>(), scheduler,
      [&app](std::string label, std::string event, std::function<void()> ready, std::function<void()> gave_up) {
        // The app is captured by reference, so it must outlive the listener that keeps this
        // function.
        app.when_page_listens(std::move(label), std::move(event), shell::PageWait::always, std::move(ready),
                              std::move(gave_up));
      });
  log_lib.info("schedulers started");
}

}  // namespace

void install_hooks(shell::App& app, const window_position::PositionTracker& tracker) {
  // Registered here and not in setup, so both slots exist before the setup hook runs and before a
  // page or a link can ask for them.
  app.state().manage(std::make_shared<Mutex<deep_linking::QueuedPattern>>());
  app.state().manage(std::make_shared<Mutex<scheduler::KeptPages>>());
  // This hook and the window event hook below each hold a copy of the tracker, so neither depends
  // on the caller's variable.
  app.set_setup_hook([tracker](shell::App& a) { return setup(a, tracker); });
  app.commands().set_dispatcher(invoke_dispatcher);
  app.set_pages_lost_hook(end_prompts_with_their_pages);
  app.set_window_event_hook([tracker](shell::App& a, const shell::Window& window, shell::WindowEvent& event) {
    window_position::hide_on_close_request(window, event);
    window_position::track_moves(tracker, a, window, event);
    onboarding::release_on_top_when_hidden(a, window, event);
  });
}

std::expected<void, std::string> setup(shell::App& app, const window_position::PositionTracker& tracker) {
  // Comes first so that a panic in the steps below is logged. The hook in place is taken out and
  // handed to the logging one, which then replaces it.
  set_panic_hook(log::logging_panic_hook(take_panic_hook()));
  const auto os = os::current_os();
  log_lib.info("Tolvi {} starting (os={} arch={} debug={})", app.context().version, os.platform, os.arch, debug_build);

  const auto data_dir = prepare_data_dir(app);

  auto connection = data::open_database(data_dir);
  if (!connection) panic(connection.error());

  // Before the scheduler, which tells its hours by this zone.
  const time::LocalZone& zones = register_local_zone(app);
  // The scheduler gets its way of opening a prompt as a callback, so what it fires, a link's
  // prompt included, ends in trigger_prompt.
  auto scheduler =
      scheduler::Scheduler::create(scheduler::local_hour_in(zones), app.runtime(),
                                   [&app](AppWindow entry, std::optional<settings::Notification> notification) {
                                     scheduler::trigger_prompt(app, entry, notification);
                                   });
  app.state().manage(scheduler);

  const bool first_boot = !settings::settings_file_exists(data_dir);
  settings::Settings loaded = settings::load_settings_file(data_dir);
  // A settings file alone is not enough to skip onboarding: if it exists but says onboarding was
  // not completed, first_boot is false and onboarding still runs.
  const bool run_onboarding = first_boot || !loaded.completed_onboarding;
  log_lib.info("boot first_boot={} completed_onboarding={} run_onboarding={}", first_boot, loaded.completed_onboarding,
               run_onboarding);
  if (log_lib.enabled(log::Level::info))
    log_lib.info("loaded settings: {}", settings::describe_scheduler_config(loaded));

  // Applied before the next line moves the settings into the shared state, after which loaded must
  // not be read.
  scheduler->apply_settings(loaded);
  app.state().manage(std::make_shared<Mutex<settings::Settings>>(std::move(loaded)));

  register_repositories(app, *connection);

  // A failure of the windows or the tray returns before the background work starts, so no loop or
  // listener runs for a program that did not come up.
  if (auto placed = window_position::place_windows(app, tracker); !placed) return placed;
  if (auto built = tray::build_tray(app); !built) return built;

  start_schedulers(app);
  if (run_onboarding) onboarding::setup_onboarding(app);
  return {};
}

void on_second_launch(shell::App& app, const std::vector<std::string>& args) {
  // Arguments taken as links need nothing more here. Any other launch, such as one with no
  // arguments, opens the settings instead.
  if (!os::receive_deep_links(app, args)) tray::open_settings_without_tray(app);
}

}  // namespace tolvi::lib
