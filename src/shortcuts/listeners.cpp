/*
 * Turns scheduler events into queued shortcut runs and hands list requests to the same service.
 * Both listeners share one handler: it decodes the payload, lets the given mapping pick a trigger,
 * copies that trigger's list out of the settings and queues the copy. The service has to be in the
 * state registry before the listeners capture it, since the list command finds it there.
 */
#include "platform/json/json.hpp"
#include "platform/log/log.hpp"
#include "scheduler/prompt.hpp"
#include "shortcuts/detail/service.hpp"
#include "shortcuts/log_target.hpp"
#include "shortcuts/shortcuts.hpp"

namespace tolvi::shortcuts {
namespace {

using settings::ShortcutTrigger;

std::optional<ShortcutTrigger> trigger_of(AppWindow window, ShortcutTrigger breathing, ShortcutTrigger micro) {
  if (window == AppWindow::BreathingPrompt) return breathing;
  if (window == AppWindow::MicroBreath) return micro;
  return std::nullopt;
}

using Mapping = std::optional<ShortcutTrigger> (*)(const scheduler::SchedulerEvent&);

// Runs inside the emit, on the main thread: it only reads and queues.
void on_scheduler_event(shell::App& app, detail::Service& service, const shell::Event& event, Mapping mapping) {
  // Read from its text, as a page's emit would carry it, so an error names its position.
  auto read = json::from_str<scheduler::SchedulerEvent>(json::dump(event.payload));
  if (!read) {
    log_shortcuts.error("invalid {} payload: {}", event.name, read.error().message);
    return;
  }
  const auto trigger = mapping(*read);
  if (!trigger) return;

  // Copied so that the settings lock is released before the service takes its own. The optional
  // keeps a trigger without an entry, which gets a Debug line, apart from one with an empty list,
  // which ends silently.
  std::optional<std::vector<settings::Shortcut>> bound;
  {
    auto settings = app.state().get<Mutex<settings::Settings>>().lock();
    if (auto found = settings->shortcuts.find(*trigger); found != settings->shortcuts.end()) bound = found->second;
  }
  if (!bound) {
    log_shortcuts.debug("no shortcuts bound to {}", trigger_name(*trigger));
    return;
  }
  if (!bound->empty()) service.enqueue(app.runtime(), std::move(*bound), *trigger);
}

}  // namespace

// A Triggered event for MicroBreath gives MicroBreathStarted; one for a window outside the two
// gives none, and the handler then stops before it touches the settings.
std::optional<ShortcutTrigger> started_trigger(const scheduler::SchedulerEvent& event) {
  const auto* triggered = std::get_if<scheduler::Triggered>(&event);
  if (!triggered) return std::nullopt;
  return trigger_of(triggered->window, ShortcutTrigger::BreathingStarted, ShortcutTrigger::MicroBreathStarted);
}

std::optional<ShortcutTrigger> ended_trigger(const scheduler::SchedulerEvent& event) {
  const auto* closed = std::get_if<scheduler::Closed>(&event);
  if (!closed) return std::nullopt;
  return trigger_of(closed->window, ShortcutTrigger::BreathingEnded, ShortcutTrigger::MicroBreathEnded);
}

void register_shortcut_listeners(shell::App& app, Tool tool) {
  auto service = std::make_shared<detail::Service>(tool);
  app.state().manage(service);
  // Reading it back makes both listeners queue into the registered service, so start and end runs
  // share one order.
  service = app.state().try_get<detail::Service>();  // an earlier registration stays
  app.events().listen(scheduler::triggered_event, [&app, service](const shell::Event& event) {
    on_scheduler_event(app, *service, event, started_trigger);
  });
  app.events().listen(scheduler::closed_event, [&app, service](const shell::Event& event) {
    on_scheduler_event(app, *service, event, ended_trigger);
  });
}

shell::Outcome list_available_shortcuts(shell::App& app, const shell::Invocation&) {
  // The sink is kept by the service and called from a worker, so the command returns without
  // waiting for the tool.
  return shell::ReplyLater{
      [&app](shell::ReplySink sink) { detail::service_of(app)->answer_list(app.runtime(), std::move(sink)); }};
}

}  // namespace tolvi::shortcuts
