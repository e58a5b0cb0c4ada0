// Snooze and timed pause: a waiting task each, with its own cancel handle stored in the state. A
// newer request wakes and replaces the stored handle; a task acts when its time is up only while
// the stored handle is still its own, so a request that lands just as an older timer ends is never
// undone by the older task.
#include <asio/experimental/awaitable_operators.hpp>
#include <utility>

#include "platform/log/log.hpp"
#include "scheduler/log_target.hpp"
#include "scheduler/scheduler.hpp"

namespace tolvi::scheduler {
namespace {

using namespace asio::experimental::awaitable_operators;

// Takes the stored handle out and wakes it: the task that owns it ends as cancelled.
void cancel_stored(std::shared_ptr<rt::Notifier>& stored) {
  if (auto old = std::exchange(stored, nullptr)) old->notify_one();
}

// True when the timer won; false when the handle was woken.
asio::awaitable<bool> timer_first(rt::Runtime& runtime, std::uint64_t seconds, rt::Notifier& cancel) {
  auto first = co_await (runtime.sleep(rt::saturating_seconds(seconds)) || cancel.wait());
  co_return first.index() == 0;
}

}  // namespace

void Scheduler::snooze(AppWindow window, std::uint64_t seconds) {
  log_scheduler.info("scheduler {}: snoozed for {}s", label(window), seconds);
  auto cancel = std::make_shared<rt::Notifier>();
  {
    auto state = state_.lock();
    if (auto found = state->entries.find(window); found != state->entries.end()) {
      auto& entry = found->second;
      cancel_stored(entry.snooze_cancel);
      entry.restart->notify_one();
      entry.snooze_cancel = cancel;
    }
  }
  runtime_.spawn(snooze_task(shared_from_this(), window, seconds, std::move(cancel)));
}

Scheduler::SnoozeEnd Scheduler::end_snooze(AppWindow window, const std::shared_ptr<rt::Notifier>& cancel,
                                           std::optional<settings::Notification>& notification) {
  auto state = state_.lock();
  auto found = state->entries.find(window);
  if (found == state->entries.end()) return SnoozeEnd::removed;
  auto& entry = found->second;
  // A newer snooze stored its handle while this timer was ending: that one fires, not this.
  if (entry.snooze_cancel != cancel) return SnoozeEnd::cancelled;
  entry.snooze_cancel = nullptr;
  // The mark held for the loop of this entry is the snooze's to take: one prompt comes, not two.
  if (window == AppWindow::BreathingPrompt) state->take_held_mark();
  switch (decide(state->status, state->active, Asking::snooze, entry.config, true)) {
    case Opening::marked: state->active = window; [[fallthrough]];
    case Opening::unmarked: notification = entry.config.notification; return SnoozeEnd::fire;
    case Opening::held: break;
  }
  // The snoozed prompt kept its mark while it waited; dropped, it must not hold the others back.
  if (state->active == window) state->active.reset();
  entry.restart->notify_one();
  return SnoozeEnd::dropped;
}

asio::awaitable<void> Scheduler::snooze_task(std::shared_ptr<Scheduler> self, AppWindow window, std::uint64_t seconds,
                                             std::shared_ptr<rt::Notifier> cancel) {
  const std::string_view name = label(window);
  if (!co_await timer_first(self->runtime_, seconds, *cancel)) {
    log_scheduler.info("scheduler {}: snooze cancelled", name);
    co_return;
  }
  std::optional<settings::Notification> notification;
  switch (self->end_snooze(window, cancel, notification)) {
    case SnoozeEnd::removed: log_scheduler.warn("scheduler {}: entry removed during snooze, not firing", name); break;
    case SnoozeEnd::cancelled: log_scheduler.info("scheduler {}: snooze cancelled", name); break;
    case SnoozeEnd::dropped:
      log_scheduler.info("scheduler {}: snooze elapsed while reminders are paused, not firing", name);
      break;
    case SnoozeEnd::fire:
      log_scheduler.info("scheduler {}: snooze elapsed, firing", name);
      self->fire(window, notification);
      break;
  }
}

void Scheduler::timed_pause(std::uint64_t seconds) {
  auto cancel = std::make_shared<rt::Notifier>();
  Status now;
  {
    auto state = state_.lock();
    cancel_stored(state->timed_pause_cancel);
    state->status.paused = true;
    state->timed_pause_cancel = cancel;
    now = state->status;
  }
  log_scheduler.info("reminders paused for {}s", seconds);
  tell(Change::pause, now);
  runtime_.spawn(timed_pause_task(shared_from_this(), seconds, std::move(cancel)));
}

std::optional<Status> Scheduler::end_timed_pause(const std::shared_ptr<rt::Notifier>& cancel) {
  auto state = state_.lock();
  // Whoever replaced or took the handle (a newer pause, the manual toggle) decides `paused`.
  if (state->timed_pause_cancel != cancel) return std::nullopt;
  state->status.paused = false;
  state->timed_pause_cancel = nullptr;
  return state->status;
}

asio::awaitable<void> Scheduler::timed_pause_task(std::shared_ptr<Scheduler> self, std::uint64_t seconds,
                                                  std::shared_ptr<rt::Notifier> cancel) {
  std::optional<Status> resumed;
  if (co_await timer_first(self->runtime_, seconds, *cancel)) resumed = self->end_timed_pause(cancel);
  if (!resumed) {
    log_scheduler.info("timed pause cancelled");
    co_return;
  }
  log_scheduler.info("timed pause elapsed, reminders resumed");
  self->tell(Change::pause, *resumed);
}

}  // namespace tolvi::scheduler
