#pragma once
// Snooze and timed pause: a waiting task each, with its own cancel handle stored in the manager.
// A newer request wakes and replaces the stored handle; a task acts when its time is up only while
// the stored handle is still its own, so a request that lands just as an older timer ends is never
// undone by the older task. Any thread, without the scheduler lock.
#include <asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "scheduler/manager.hpp"

namespace tolvi::scheduler {

// Cancels the entry's pending snooze, restarts its loop's plan and fires the entry after
// `seconds`, past pause, auto-pause, active hours and onboarding. When no prompt is open then, the
// entry is marked open before it fires.
void schedule_snooze(shell::App& app, const SharedScheduler& manager, std::string name, std::uint64_t seconds);

asio::awaitable<void> snooze_task(shell::App& app, SharedScheduler manager, std::string name, std::uint64_t seconds,
                                  std::shared_ptr<rt::Notifier> cancel);

// Pauses reminders for `seconds`, replacing a running timed pause, and shows it on the
// `PauseIndicator`. The loops are not woken; they find `paused` at their next check.
void start_timed_pause(const SharedScheduler& manager, std::uint64_t seconds, shell::App& app);

asio::awaitable<void> timed_pause_task(shell::App& app, SharedScheduler manager, std::uint64_t seconds,
                                       std::shared_ptr<rt::Notifier> cancel);

}  // namespace tolvi::scheduler
