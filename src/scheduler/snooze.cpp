#include "scheduler/snooze.hpp"

#include <asio/experimental/awaitable_operators.hpp>
#include <utility>

#include "platform/log/log.hpp"
#include "scheduler/prompt.hpp"

namespace tolvi::scheduler {
namespace {

using namespace asio::experimental::awaitable_operators;

const log::Target log_scheduler{"tolvi_lib::scheduler"};

// Takes the stored handle out and wakes it: the task that owns it ends as cancelled.
void cancel_stored(std::shared_ptr<rt::Notifier>& stored) {
  if (auto old = std::exchange(stored, nullptr)) old->notify_one();
}

// True when the timer won; false when the handle was woken.
asio::awaitable<bool> timer_first(shell::App& app, std::uint64_t seconds, rt::Notifier& cancel) {
  auto first = co_await (app.runtime().sleep(rt::saturating_seconds(seconds)) || cancel.wait());
  co_return first.index() == 0;
}

}  // namespace

void schedule_snooze(shell::App& app, const SharedScheduler& manager, std::string name, std::uint64_t seconds) {
  log_scheduler.info("scheduler {}: snoozed for {}s", name, seconds);
  auto cancel = std::make_shared<rt::Notifier>();
  {
    auto m = manager->lock();
    if (auto found = m->entries.find(name); found != m->entries.end()) {
      auto& entry = found->second;
      cancel_stored(entry.snooze_cancel);
      entry.notify->notify_one();
      entry.snooze_cancel = cancel;
    }
  }
  app.runtime().spawn(snooze_task(app, manager, std::move(name), seconds, std::move(cancel)));
}

asio::awaitable<void> snooze_task(shell::App& app, SharedScheduler manager, std::string name, std::uint64_t seconds,
                                  std::shared_ptr<rt::Notifier> cancel) {
  bool elapsed = co_await timer_first(app, seconds, *cancel);
  std::optional<settings::Notification> notification;
  if (elapsed) {
    auto m = manager->lock();
    auto found = m->entries.find(name);
    if (found == m->entries.end()) {
      log_scheduler.warn("scheduler {}: entry removed during snooze, not firing", name);
      co_return;
    }
    auto& entry = found->second;
    // A newer snooze stored its handle while this timer was ending: that one fires, not this.
    elapsed = entry.snooze_cancel == cancel;
    if (elapsed) {
      entry.snooze_cancel = nullptr;
      notification = entry.notification;
      if (!m->active) m->active = name;
    }
  }
  if (!elapsed) {
    log_scheduler.info("scheduler {}: snooze cancelled", name);
    co_return;
  }
  log_scheduler.info("scheduler {}: snooze elapsed, firing", name);
  trigger_prompt(manager, name, notification);
}

void start_timed_pause(const SharedScheduler& manager, std::uint64_t seconds, shell::App& app) {
  auto cancel = std::make_shared<rt::Notifier>();
  {
    auto m = manager->lock();
    cancel_stored(m->timed_pause_cancel);
    m->paused = true;
    m->timed_pause_cancel = cancel;
  }
  log_scheduler.info("reminders paused for {}s", seconds);
  app.state().get<PauseIndicator>().show_paused(app, true);
  app.runtime().spawn(timed_pause_task(app, manager, seconds, std::move(cancel)));
}

asio::awaitable<void> timed_pause_task(shell::App& app, SharedScheduler manager, std::uint64_t seconds,
                                       std::shared_ptr<rt::Notifier> cancel) {
  bool elapsed = co_await timer_first(app, seconds, *cancel);
  if (elapsed) {
    auto m = manager->lock();
    // Whoever replaced or took the handle (a newer pause, the tray's toggle) decides `paused`.
    elapsed = m->timed_pause_cancel == cancel;
    if (elapsed) {
      m->paused = false;
      m->timed_pause_cancel = nullptr;
    }
  }
  if (!elapsed) {
    log_scheduler.info("timed pause cancelled");
    co_return;
  }
  log_scheduler.info("timed pause elapsed, reminders resumed");
  app.state().get<PauseIndicator>().show_paused(app, false);
}

}  // namespace tolvi::scheduler
