#include "lib/commands.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "data/commands.hpp"
#include "data/stats/commands.hpp"
#include "platform/describe/describe.hpp"
#include "deep_linking/queued_pattern.hpp"
#include "platform/log/log.hpp"
#include "platform/shell/services.hpp"
#include "platform/sync/mutex.hpp"
#include "scheduler/payloads.hpp"
#include "scheduler/prompt.hpp"
#include "scheduler/scheduler.hpp"
#include "settings/json.hpp"
#include "settings/settings_file.hpp"
#include "shortcuts/shortcuts.hpp"

namespace tolvi::lib {
namespace {

const log::Target log_lib{"tolvi_lib"};

using shell::App;
using shell::Invocation;
using shell::Json;

// The one value of the distribution channel this program reports: it updates itself.
constexpr std::string_view self_updating_channel = "SelfUpdating";

void answer_error(Invocation& call, const std::string& text) { call.responder->reject(Json(text)); }

void show_prompt(App& app, Invocation& call) {
  auto claim = scheduler::scheduler_of(app)->try_claim_prompt(scheduler::Asker::manual, scheduler::breathing_prompt_entry);
  if (claim.outcome == scheduler::Claim::granted) {
    log_lib.info("manual prompt requested");
    scheduler::trigger_prompt(app, scheduler::breathing_prompt_entry, std::nullopt);
  } else {
    log_lib.warn("manual prompt requested but scheduler {} is already active, ignoring",
                 describe::some(describe::quoted(claim.open.value_or(""))));
  }
  call.responder->resolve(Json());
}

// Hides a prompt window its page is done with and tells every page.
void close_prompt_window(App& app, AppWindow window) {
  if (auto shown = app.get_window(label(window))) (void)shown->hide();
  app.events().emit(scheduler::closed_event, json::to_value(scheduler::SchedulerEvent{scheduler::Closed{window}}));
}

void close_prompt(App& app, Invocation& call) {
  auto window = shell::read_json_arg<AppWindow>(call, "window");
  if (!window) return answer_error(call, window.error());
  log_lib.info("prompt closed window={}", label(*window));
  scheduler::scheduler_of(app)->release_prompt(label(*window));
  close_prompt_window(app, *window);
  call.responder->resolve(Json());
}

void snooze_prompt(App& app, Invocation& call) {
  auto delay = shell::read_json_arg<std::uint64_t>(call, "delaySeconds");
  if (!delay) return answer_error(call, delay.error());
  log_lib.info("prompt snoozed window={} delay={}s", scheduler::breathing_prompt_entry, *delay);
  auto scheduler = scheduler::scheduler_of(app);
  scheduler->release_prompt(scheduler::breathing_prompt_entry);
  close_prompt_window(app, AppWindow::BreathingPrompt);
  scheduler->snooze(app, scheduler::breathing_prompt_entry, *delay);
  call.responder->resolve(Json());
}

void load_settings(App& app, Invocation& call) {
  call.responder->resolve_text(json::to_string(settings::load_settings_file(app)));
}

void save_settings(App& app, Invocation& call) {
  auto new_settings = shell::read_json_arg<settings::Settings>(call, "newSettings");
  if (!new_settings) return answer_error(call, new_settings.error());
  if (log_lib.enabled(log::Level::info))
    log_lib.info("saving settings: {}", settings::describe_scheduler_config(*new_settings));

  auto scheduler = scheduler::scheduler_of(app);
  scheduler->apply_settings(*new_settings);

  if (auto* service = app.state().try_get<shell::LaunchAtLogin>().get()) {
    bool wanted = new_settings->launch_at_login;
    auto switched = wanted ? service->enable() : service->disable();
    if (!switched) log_lib.error("failed to sync launch-at-login (enabled={}): {}", wanted, switched.error().message);
  }

  auto written = settings::save_settings_file(app, *new_settings);
  // The loops plan again from the new settings whether or not the file could be written.
  scheduler->restart_loops();
  if (!written) {
    log_lib.error("save_settings failed, in-memory settings not updated: {}", written.error());
    return answer_error(call, written.error());
  }
  *app.state().get<Mutex<settings::Settings>>().lock() = std::move(*new_settings);
  call.responder->resolve(Json());
}

void take_queued_breathing_pattern(App& app, Invocation& call) {
  auto pattern = deep_linking::take_queued_deep_link(app.state().get<Mutex<deep_linking::QueuedPattern>>());
  if (pattern) {
    call.responder->resolve_text(json::to_string(*pattern));
  } else {
    call.responder->resolve(Json());
  }
}

void get_distribution_platform(App&, Invocation& call) { call.responder->resolve(Json(self_updating_channel)); }

using Command = void (*)(App&, Invocation&);

const std::map<std::string_view, Command>& command_table() {
  static const std::map<std::string_view, Command> table = {
      {"show_prompt", show_prompt},
      {"close_prompt", close_prompt},
      {"snooze_prompt", snooze_prompt},
      {"load_settings", load_settings},
      {"save_settings", save_settings},
      {"take_queued_breathing_pattern", take_queued_breathing_pattern},
      {"get_distribution_platform", get_distribution_platform},
      {"list_available_shortcuts", shortcuts::list_available_shortcuts},
  };
  return table;
}

}  // namespace

bool invoke_dispatcher(App& app, Invocation& call) {
  const auto& table = command_table();
  auto found = table.find(call.command);
  if (found == table.end())
    return data::dispatch_data_command(app, call) || data::stats::dispatch_stats_command(app, call);
  found->second(app, call);
  return true;
}

}  // namespace tolvi::lib
