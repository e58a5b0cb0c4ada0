/*
 * Raises the settings window on a first run and keeps it above others until the page reports
 * completion. A coroutine on the runtime does the waiting, while the window calls and the shared
 * KeptOnTop flag stay on the main thread, reached through `post_to_main`. The two hooks at the end
 * read that flag, so hiding and reshowing the window follow the onboarding's state.
 */
#include "onboarding/onboarding.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <variant>

#include <asio/awaitable.hpp>

#include "platform/log/log.hpp"
#include "platform/runtime/notifier.hpp"
#include "windows/app_window.hpp"

namespace tolvi::onboarding {
namespace {

using namespace std::chrono_literals;

const log::Target log_onboarding{"tolvi_lib::onboarding"};

constexpr auto wait_before_showing = 1300ms;
constexpr const char* completed_event = "onboarding:completed";

std::string settings_label() { return std::string(label(AppWindow::Settings)); }

// Window look-ups belong to the main thread; the task asks there and waits for the answer.
asio::awaitable<bool> settings_window_exists(shell::App& app) {
  struct Answer {
    rt::Notifier ready;
    bool exists = false;  // written before `ready` is notified, read after its wait
  };
  // Shared ownership is needed: once woken, the coroutine may finish and drop its share while the
  // main thread is still inside `notify_one`.
  auto answer = std::make_shared<Answer>();
  app.post_to_main([&app, answer] {
    answer->exists = app.get_window(settings_label()).has_value();
    answer->ready.notify_one();
  });
  co_await answer->ready.wait();
  co_return answer->exists;
}

// Whether the onboarding keeps the settings window on top: from its show to its completion.
// Main thread only: both ends are posted there.
struct KeptOnTop {
  bool on = false;
};

void keep_on_top(shell::App& app, bool on) {
  if (auto kept = app.state().try_get<KeptOnTop>()) kept->on = on;
}

// False also when `setup_onboarding` never ran, since the state is then absent.
bool kept_on_top(shell::App& app) {
  auto kept = app.state().try_get<KeptOnTop>();
  return kept && kept->on;
}

void show_on_top(shell::App& app, const shell::Window& window) {
  // Set before the first step that can fail, so a window that could not be shown now is still
  // raised by a later `settings_window_shown`.
  keep_on_top(app, true);
  if (!window.show()) return;
  if (!window.set_always_on_top(true)) return;
  if (!window.set_focusable(true)) return;
  (void)window.set_focus();
}

asio::awaitable<void> onboarding_task(shell::App& app, std::shared_ptr<rt::Notifier> completed) {
  if (!co_await settings_window_exists(app)) co_return;
  co_await app.runtime().sleep(wait_before_showing);
  log_onboarding.info("onboarding started");
  app.post_to_main([&app] { show_on_top(app, shell::Window(app, settings_label())); });

  co_await completed->wait();
  log_onboarding.info("onboarding completed");
  app.post_to_main([&app] {
    keep_on_top(app, false);
    if (auto window = app.get_window(settings_label())) (void)window->set_always_on_top(false);
  });
}

}  // namespace

void setup_onboarding(shell::App& app) {
  app.state().emplace<KeptOnTop>();
  auto completed = std::make_shared<rt::Notifier>();
  app.events().listen(completed_event, [completed](const shell::Event&) { completed->notify_one(); });
  app.runtime().spawn(onboarding_task(app, completed));
}

void release_on_top_when_hidden(shell::App& app, const shell::Window& window, const shell::WindowEvent& event) {
  const auto* close = std::get_if<shell::window_event::CloseRequested>(&event);
  // Only a prevented close counts, as that one hides the window. The flag stays on, which lets
  // `settings_window_shown` raise the window again.
  if (!close || !close->prevented || window.label() != settings_label() || !kept_on_top(app)) return;
  (void)window.set_always_on_top(false);
}

void settings_window_shown(shell::App& app) {
  if (!kept_on_top(app)) return;
  if (auto window = app.get_window(settings_label())) (void)window->set_always_on_top(true);
}

}  // namespace tolvi::onboarding
