/*
 * Answers the calls that pages make by name. A static table maps a name to a handler taking the
 * app and the call; names it does not hold go on to the data dispatcher and then to the statistics
 * one. The handlers keep no state of their own: they reach the scheduler, the settings, the queued
 * pattern and the kept pages through the app's state, so those must be registered before a call
 * needs them. The prompt handlers share the steps that hide a window and announce its closing, and
 * the hook for lost pages uses the same steps.
 */
#include "lib/commands.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "data/commands.hpp"
#include "data/stats/commands.hpp"
#include "deep_linking/queued_pattern.hpp"
#include "lib/log_target.hpp"
#include "platform/describe/describe.hpp"
#include "platform/log/log.hpp"
#include "platform/shell/services.hpp"
#include "platform/sync/mutex.hpp"
#include "scheduler/kept_pages.hpp"
#include "scheduler/payloads.hpp"
#include "scheduler/prompt.hpp"
#include "scheduler/scheduler.hpp"
#include "settings/json.hpp"
#include "settings/settings_file.hpp"
#include "shortcuts/shortcuts.hpp"

namespace tolvi::lib {
namespace {

using shell::App;
using shell::Invocation;
using shell::Json;

// The distribution channels this program reports: it updates itself, unless the system's package
// manager installed it. The Debian package puts the marker file among the resources, and nothing
// else does; replacing such an installation would fight the package manager.
constexpr std::string_view self_updating_channel = "SelfUpdating";
constexpr std::string_view package_manager_channel = "PackageManager";
constexpr std::string_view package_managed_marker = "package-managed";

using shell::Outcome;
using shell::Reply;

// The prompt is triggered only after the claim is granted, which keeps a manual request from
// opening over another prompt. A refusal is logged and answered with the same empty value as a
// success, so the page sees no error.
Reply show_prompt(App& app, const Invocation&) {
  auto claim = scheduler::scheduler_of(app)->try_claim_prompt(scheduler::Asker::manual, AppWindow::BreathingPrompt);
  if (claim.outcome == scheduler::Claim::granted) {
    log_lib.info("manual prompt requested");
    scheduler::trigger_prompt(app, AppWindow::BreathingPrompt, std::nullopt);
  } else {
    // The claim may name no open window; the log then shows an empty quoted name.
    log_lib.warn("manual prompt requested but scheduler {} is already active, ignoring",
                 describe::some(describe::quoted(claim.open ? label(*claim.open) : "")));
  }
  return Json();
}

// A missing window is skipped and a failed hide is ignored, so the closed event goes out in every
// case and its listeners can finish the prompt.
void hide_closed_prompt(App& app, AppWindow window) {
  if (auto shown = app.get_window(label(window))) (void)shown->hide();
  app.events().emit(scheduler::closed_event, json::to_value(scheduler::SchedulerEvent{scheduler::Closed{window}}));
}

// Hides a prompt window its page is done with and tells every page; after the breathing prompt the
// pages are made again a moment later.
void close_prompt_window(App& app, AppWindow window) {
  hide_closed_prompt(app, window);
  if (window == AppWindow::BreathingPrompt) scheduler::renew_pages_later(app);
}

Reply close_prompt(App& app, const Invocation& call) {
  auto window = shell::read_json_arg<AppWindow>(call, "window");
  if (!window) return std::unexpected(window.error());
  log_lib.info("prompt closed window={}", label(*window));
  // Released before the window closes, so whoever reacts to the closed event finds the claim
  // already gone.
  scheduler::scheduler_of(app)->release_prompt(*window);
  close_prompt_window(app, *window);
  return Json();
}

Reply snooze_prompt(App& app, const Invocation& call) {
  // Read before anything changes: a bad delay returns an error and leaves the prompt open. The
  // window is not an argument, because this command acts on the breathing prompt alone.
  auto delay = shell::read_json_arg<std::uint64_t>(call, "delaySeconds");
  if (!delay) return std::unexpected(delay.error());
  log_lib.info("prompt snoozed window={} delay={}s", label(AppWindow::BreathingPrompt), *delay);
  auto scheduler = scheduler::scheduler_of(app);
  scheduler->release_prompt(AppWindow::BreathingPrompt);
  close_prompt_window(app, AppWindow::BreathingPrompt);
  scheduler->snooze(AppWindow::BreathingPrompt, *delay);
  return Json();
}

Reply load_settings(App& app, const Invocation&) {
  // Read from the file at each call, not from the copy in the app's state. The result is already
  // JSON text, so it is passed on as such.
  return shell::JsonText{json::to_string(settings::load_settings_file(app.data_dir()))};
}

Reply save_settings(App& app, const Invocation& call) {
  auto new_settings = shell::read_json_arg<settings::Settings>(call, "newSettings");
  if (!new_settings) return std::unexpected(new_settings.error());
  if (log_lib.enabled(log::Level::info))
    log_lib.info("saving settings: {}", settings::describe_scheduler_config(*new_settings));

  // A refused write changes nothing: the reminders, launch at login and `load_settings` all keep the
  // settings the file still holds.
  if (auto written = settings::save_settings_file(app.data_dir(), *new_settings); !written) {
    log_lib.error("save_settings failed, in-memory settings not updated: {}", written.error());
    return std::unexpected(written.error());
  }

  auto scheduler = scheduler::scheduler_of(app);
  scheduler->apply_settings(*new_settings);

  // The service is optional, and without it this step is skipped. A failed switch is only logged:
  // the file is already written by now, so the save still counts as done.
  if (auto* service = app.state().try_get<shell::LaunchAtLogin>().get()) {
    bool wanted = new_settings->launch_at_login;
    auto switched = wanted ? service->enable() : service->disable();
    if (!switched) log_lib.error("failed to sync launch-at-login (enabled={}): {}", wanted, switched.error().message);
  }

  scheduler->restart_loops();
  *app.state().get<Mutex<settings::Settings>>().lock() = std::move(*new_settings);
  return Json();
}

Reply take_queued_breathing_pattern(App& app, const Invocation&) {
  // Taking empties the queue, so one queued pattern is handed out once. A second call gets the
  // empty value unless another link has arrived in between.
  auto pattern = deep_linking::take_queued_deep_link(app.state().get<Mutex<deep_linking::QueuedPattern>>());
  if (!pattern) return Json();
  return shell::JsonText{json::to_string(*pattern)};
}

Reply get_distribution_platform(App& app, const Invocation&) {
  std::error_code ec;
  // With the error code given, a failed lookup returns false instead of throwing, so a resource
  // folder that cannot be read is reported as self-updating.
  const bool managed = std::filesystem::is_regular_file(app.resource_dir() / package_managed_marker, ec);
  return Json(managed ? package_manager_channel : self_updating_channel);
}

const std::map<std::string_view, shell::Handler>& command_table() {
  // Built at the first call and kept until the program ends. The keys are views of string
  // literals, so they stay valid as long as the table. An entry added here is also listed by
  // program_command_names.
  static const std::map<std::string_view, shell::Handler> table = {
      {"show_prompt", show_prompt},
      {"close_prompt", close_prompt},
      {"snooze_prompt", snooze_prompt},
      {"load_settings", load_settings},
      {"save_settings", save_settings},
      {"take_queued_breathing_pattern", take_queued_breathing_pattern},
      {"get_distribution_platform", get_distribution_platform},
      {"list_available_shortcuts", shortcuts::list_available_shortcuts},
      {"keep_page_state",
       [](App& app, const Invocation& call) -> Outcome {
         return scheduler::keep_page_state(app.state().get<Mutex<scheduler::KeptPages>>(), call);
       }},
      {"expect_busy_page",
       [](App& app, const Invocation& call) -> Outcome {
         // The label comes from the call itself and not from an argument, so a page can announce
         // only its own window as busy.
         app.expect_busy_pages(call.window_label);
         return Json();
       }},
      {"kept_page_state",
       [](App& app, const Invocation& call) -> Outcome {
         return scheduler::kept_page_state(app.state().get<Mutex<scheduler::KeptPages>>(), call);
       }},
  };
  return table;
}

}  // namespace

void end_prompts_with_their_pages(App& app) {
  auto scheduler = scheduler::scheduler_of(app);
  for (AppWindow window : {AppWindow::BreathingPrompt, AppWindow::MicroBreath}) {
    auto shown = app.get_window(label(window));
    // A window that does not exist, is hidden or cannot tell its visibility is left alone, so
    // losing the pages with no prompt on screen emits no closed event.
    if (!shown || !shown->is_visible().value_or(false)) continue;
    // The record then says why no session followed.
    log_lib.warn("prompt ended with its page window={}", label(window));
    scheduler->release_prompt(window);
    // Calls the inner helper and not close_prompt_window, which would also schedule a later
    // renewal of pages that are about to be made again anyway.
    hide_closed_prompt(app, window);
  }
}

std::optional<Outcome> invoke_dispatcher(App& app, const Invocation& call) {
  const auto& table = command_table();
  auto found = table.find(call.command);
  // The table is asked first, so its entry would win over a data or statistics command of the same
  // name. An empty result from the last dispatcher means that nobody knows the name.
  if (found != table.end()) return found->second(app, call);
  if (auto data = data::dispatch_data_command(app, call)) return data;
  return data::stats::dispatch_stats_command(app, call);
}

std::vector<std::string> program_command_names() {
  std::vector<std::string> names;
  for (const auto& entry : command_table()) names.emplace_back(entry.first);
  for (auto& name : data::data_command_names()) names.push_back(std::move(name));
  for (auto& name : data::stats::stats_command_names()) names.push_back(std::move(name));
  return names;
}

}  // namespace tolvi::lib
