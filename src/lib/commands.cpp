#include "lib/commands.hpp"

#include <functional>
#include <map>
#include <string_view>

#include "data/commands.hpp"
#include "data/stats/commands.hpp"
#include "deep_linking/queued_pattern.hpp"
#include "platform/log/log.hpp"
#include "platform/shell/services.hpp"
#include "platform/sync/mutex.hpp"
#include "settings/json.hpp"
#include "settings/settings_file.hpp"

namespace tolvi::lib {
namespace {

const log::Target log_lib{"tolvi_lib"};

using shell::App;
using shell::Invocation;
using shell::Json;

// The one value of the distribution channel this program reports: it updates itself.
constexpr std::string_view self_updating_channel = "SelfUpdating";

void answer_error(Invocation& call, const std::string& text) { call.responder->reject(Json(text)); }

void load_settings(App& app, Invocation& call) {
  call.responder->resolve_text(json::to_string(settings::load_settings_file(app)));
}

void save_settings(App& app, Invocation& call) {
  auto new_settings = shell::read_json_arg<settings::Settings>(call, "newSettings");
  if (!new_settings) return answer_error(call, new_settings.error());
  if (log_lib.enabled(log::Level::info))
    log_lib.info("saving settings: {}", settings::describe_scheduler_config(*new_settings));

  if (auto* service = app.state().try_get<shell::LaunchAtLogin>().get()) {
    bool wanted = new_settings->launch_at_login;
    auto switched = wanted ? service->enable() : service->disable();
    if (!switched) log_lib.error("failed to sync launch-at-login (enabled={}): {}", wanted, switched.error().message);
  }

  auto written = settings::save_settings_file(app, *new_settings);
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
      {"load_settings", load_settings},
      {"save_settings", save_settings},
      {"take_queued_breathing_pattern", take_queued_breathing_pattern},
      {"get_distribution_platform", get_distribution_platform},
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
