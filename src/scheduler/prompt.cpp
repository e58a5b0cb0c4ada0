#include "scheduler/prompt.hpp"

#include <asio/experimental/awaitable_operators.hpp>
#include <chrono>
#include <vector>

#include "platform/describe/describe.hpp"
#include "platform/log/log.hpp"
#include "platform/overloaded.hpp"
#include "platform/runtime/channel.hpp"
#include "platform/runtime/notifier.hpp"
#include "platform/sync/mutex.hpp"
#include "scheduler/kept_pages.hpp"
#include "scheduler/log_target.hpp"
#include "scheduler/payloads.hpp"
#include "scheduler/scheduler.hpp"
#include "settings/json.hpp"
#include "settings/settings_file.hpp"
#include "windows/app_window.hpp"

namespace tolvi::scheduler {
namespace {

using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;
// Below trigger_prompt, which starts the first.
asio::awaitable<void> prompt_preamble_task(shell::App& app, AppWindow entry,
                                           std::optional<settings::Notification> notification,
                                           settings::Settings settings);
void show_prompt_window(const settings::Settings& settings, shell::App& app, AppWindow window);
void show_ready_prompt_window(const settings::Settings& settings, shell::App& app, AppWindow window);

// The page needs a moment after its window appears before it can hear the countdown's start.
constexpr auto announce_delay = 122ms;
constexpr auto hide_delay = 1s;
constexpr auto renew_delay = 1s;

std::string notification_label() { return std::string(label(AppWindow::Notification)); }

void post_show_prompt_window(shell::App& app, AppWindow window, settings::Settings settings) {
  app.post_to_main([&app, window, settings = std::move(settings)] { show_prompt_window(settings, app, window); });
}

void on_notification_action(rt::Channel<NotificationAction>& answers, const shell::Event& event) {
  auto action = json::from_value<NotificationAction>(event.payload);
  if (!action) {
    log_scheduler.error("invalid notification action payload: {}", json::dump(event.payload));
    return;
  }
  (void)answers.send(*action);  // dropped when the preamble has stopped waiting
}

asio::awaitable<void> preamble_window_hide_task(shell::App& app) {
  co_await app.runtime().sleep(hide_delay);
  app.post_to_main([&app] {
    if (auto window = app.get_window(notification_label())) (void)window->hide();
  });
}

// Past the limit, a page that never listens would hold the prompt's mark for good.
std::function<void()> give_up(shell::App& app, AppWindow entry, AppWindow page) {
  return [&app, entry, page] {
    log_scheduler.warn("scheduler {}: the page of window {} did not listen within {}s, reminder given up", label(entry),
                       label(page), shell::page_listen_limit.count());
    scheduler_of(app)->release_prompt(entry);
  };
}

// Waits for the page's answer or the countdown's end, whichever is first; none when the card's
// page goes first (its web process ended), as no answer can come then.
asio::awaitable<std::optional<NotificationAction>> await_answer(shell::App& app, std::uint64_t duration) {
  auto answers = std::make_shared<rt::Channel<NotificationAction>>();
  auto gone = std::make_shared<rt::Notifier>();
  const auto listener = app.events().once(
      notification_action_event, [answers](const shell::Event& event) { on_notification_action(*answers, event); });
  const auto watch = app.events().when_page_goes(notification_label(), [gone] { gone->notify_one(); });
  auto first = co_await (answers->receive() || app.runtime().sleep(rt::saturating_seconds(duration)) || gone->wait());
  // A countdown that ran out leaves no listener behind to hear a later answer.
  app.events().unlisten(listener);
  app.events().cancel_wait(watch);
  answers->close();
  if (first.index() == 2) co_return std::nullopt;
  if (first.index() == 0) {
    if (auto& answer = std::get<0>(first)) co_return *answer;
  }
  co_return Finished{};
}

// Runs once the notification window has been asked to show.
asio::awaitable<void> preamble_countdown(shell::App& app, AppWindow window, settings::Notification notification,
                                         settings::Settings settings) {
  co_await app.runtime().sleep(announce_delay);
  const settings::Notification announced{settings::NotificationType::BreathingPrompt, notification.duration};
  app.events().emit(notification_event, json::to_value(announced));

  const auto answered = co_await await_answer(app, notification.duration);
  if (!answered) {
    // No prompt is shown over pages that are gone; the card goes at once with its page.
    log_scheduler.warn("scheduler {}: the page of window {} ended, reminder given up", label(window),
                       notification_label());
    scheduler_of(app)->release_prompt(window);
    app.post_to_main([&app] {
      if (auto card = app.get_window(notification_label())) (void)card->hide();
    });
    co_return;
  }
  const auto& action = *answered;
  if (log_scheduler.enabled(log::Level::info))
    log_scheduler.info("scheduler {}: notification action={}", label(window), action.fmt_debug());
  app.runtime().spawn(preamble_window_hide_task(app));

  std::visit(Overloaded{
                 [&](const Skip&) { scheduler_of(app)->release_prompt(window); },
                 [&](const Snooze& snooze) { scheduler_of(app)->snooze(window, snooze.seconds); },
                 [&](const auto&) { post_show_prompt_window(app, window, std::move(settings)); },
             },
             static_cast<const NotificationAction::variant&>(action));
}

// Main thread: window look-ups belong here, so the decision to hold a preamble is made here too.
void open_preamble(shell::App& app, AppWindow entry, settings::Notification notification, settings::Settings settings) {
  auto window = app.get_window(notification_label());
  if (!window) {
    show_prompt_window(settings, app, entry);
    return;
  }
  // The card's page, made again after the last prompt, may still be loading.
  app.when_page_listens(
      notification_label(), notification_event, shell::PageWait::once_made_again,
      [&app, entry, notification, settings = std::move(settings)] {
        if (auto card = app.get_window(notification_label())) (void)card->show();
        app.runtime().spawn(preamble_countdown(app, entry, notification, settings));
      },
      give_up(app, entry, AppWindow::Notification));
}

// The steps that show a window of each kind. The micro breath and the card are not focused: they
// must not take the keyboard from what the user is doing.
std::vector<shell::WindowOp> show_steps(AppWindow kind, bool fullscreen) {
  switch (kind) {
    case AppWindow::BreathingPrompt:
      if (fullscreen)
        return {shell::op::SetFullscreen{true}, shell::op::SetAlwaysOnTop{true}, shell::op::SetSimpleFullscreen{true},
                shell::op::Show{}, shell::op::Focus{}};
      return {shell::op::SetFullscreen{false}, shell::op::SetAlwaysOnTop{true}, shell::op::Show{}, shell::op::Focus{}};
    case AppWindow::MicroBreath:
    case AppWindow::Notification: return {shell::op::Show{}};
    case AppWindow::Settings: return {shell::op::Show{}, shell::op::Focus{}};
  }
  return {};
}

// Main thread. Every window hidden and no prompt open: no page is in use. The settings page keeps
// the section it shows and what was typed there while hidden, so once shown it is made again only
// when it has handed over what its next page needs.
void renew_idle_pages(shell::App& app, std::uint64_t made_again) {
  // Made again since this was asked for (after another prompt's close, or once they were lost): what
  // the prompt left went with them.
  if (app.pages_made_again() != made_again) return;
  if (scheduler_of(app)->open_prompt()) return;
  for (auto window : all_windows) {
    auto shown = app.get_window(label(window));
    if (!shown) continue;
    if (auto visible = shown->is_visible(); !visible || *visible) return;
  }
  // Made again only once it has handed over what it shows, at rest, when it was shown since it
  // loaded.
  const auto settings_page = label(AppWindow::Settings);
  if (app.shown_since_page_load(settings_page)) {
    auto kept = app.state().try_get<Mutex<KeptPages>>();
    if (!kept || !page_at_rest(*kept, settings_page)) return;
  }
  if (auto renewed = app.renew_pages(); !renewed)
    log_scheduler.warn("the pages stay as they are: {}", renewed.error().message);
}

asio::awaitable<void> renew_pages_task(shell::App& app, std::uint64_t made_again) {
  co_await app.runtime().sleep(renew_delay);
  app.post_to_main([&app, made_again] { renew_idle_pages(app, made_again); });
}

}  // namespace

void renew_pages_later(shell::App& app) { app.runtime().spawn(renew_pages_task(app, app.pages_made_again())); }

void trigger_prompt(shell::App& app, AppWindow entry, std::optional<settings::Notification> notification) {
  if (log_scheduler.enabled(log::Level::info)) {
    log_scheduler.info(
        "firing scheduler {} notification={}", label(entry),
        notification ? describe::some(settings::fmt_debug(notification->notification_type)) : describe::none());
  }
  auto settings = settings::load_settings_file(app.data_dir());
  app.runtime().spawn(prompt_preamble_task(app, entry, notification, std::move(settings)));
}

namespace {

// No notification, or no notification window: the entry's window is shown at once.
asio::awaitable<void> prompt_preamble_task(shell::App& app, AppWindow entry,
                                           std::optional<settings::Notification> notification,
                                           settings::Settings settings) {
  if (!notification) {
    post_show_prompt_window(app, entry, std::move(settings));
    co_return;
  }
  app.post_to_main([&app, entry, notification = *notification, settings = std::move(settings)] {
    open_preamble(app, entry, notification, settings);
  });
}

void show_prompt_window(const settings::Settings& settings, shell::App& app, AppWindow window) {
  // Pages made again after the last prompt may still be loading: the window of a page that plays
  // on its trigger waits for its page to listen (at once for a page never made again).
  if (window != AppWindow::BreathingPrompt && window != AppWindow::MicroBreath) {
    show_ready_prompt_window(settings, app, window);
    return;
  }
  app.when_page_listens(
      std::string(label(window)), triggered_event, shell::PageWait::once_made_again,
      [&app, settings, window] { show_ready_prompt_window(settings, app, window); }, give_up(app, window, window));
}

// A prompt on screen that never plays (its page empty) would hold its mark, and every later
// reminder with it, until the user closed it.
void give_up_stalled_prompt(shell::App& app) {
  const auto window = AppWindow::BreathingPrompt;
  auto shown = app.get_window(label(window));
  if (scheduler_of(app)->open_prompt() != window || !shown || !shown->is_visible().value_or(false)) return;
  log_scheduler.warn("scheduler {}: the prompt did not start playing within {}s", label(window),
                     prompt_start_limit.count());
  app.lose_pages(fmt::format("the prompt of window {} did not start playing", label(window)));
}

void show_ready_prompt_window(const settings::Settings& settings, shell::App& app, AppWindow window) {
  if (auto shown = app.get_window(label(window))) {
    // The first failing step ends the sequence; its error is not needed.
    for (const auto& step : show_steps(window, settings.visuals.fullscreen))
      if (!shown->apply(step)) break;
    // Before the trigger, which the page answers.
    if (window == AppWindow::BreathingPrompt && shown->is_visible().value_or(false))
      app.when_page_calls(std::string(label(window)), std::string(prompt_playing_call), prompt_start_limit,
                          [&app] { give_up_stalled_prompt(app); });
  }
  app.events().emit(triggered_event, json::to_value(SchedulerEvent{Triggered{window}}));
}

}  // namespace
}  // namespace tolvi::scheduler
