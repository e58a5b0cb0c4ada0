#pragma once
// The reminder loops: one task per entry for the life of the program. Each plans its entry's next
// fire, waits for the timer or the entry's `notify` (a wake restarts the plan from that moment),
// then checks onboarding and the gates (enabled, not paused, within the active hours, not
// auto-paused, no prompt open) and fires through `trigger_prompt` or logs why it did not. A fire
// or a skip is not made up: the next delay counts from the check. A breathing prompt due while a
// micro breath is open waits for it to close, then checks again and fires (unless a gate shut or a
// restart came meanwhile); its next delay counts from there.
#include <asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "scheduler/scheduler.hpp"

namespace tolvi::scheduler {

// The whole seconds an interval waits: minutes × 60, each bound at least one minute, for Random
// the lower bound plus `subsecond_nanos` modulo the span between the bounds (the span counts as
// one second when the bounds are equal or reversed); never longer than the runtime's longest wait.
std::uint64_t delay_seconds(const settings::IntervalMode& interval, std::uint64_t subsecond_nanos);

// Runs until its entry is missing from the scheduler; onboarding is read from `settings`, the
// in-memory settings.
asio::awaitable<void> scheduler_entry_loop(std::shared_ptr<Scheduler> scheduler, AppWindow entry,
                                           std::shared_ptr<Mutex<settings::Settings>> settings);

// Spawns one loop per entry on the scheduler's runtime; the loops are not kept.
void start_scheduler_loops(const std::shared_ptr<Scheduler>& scheduler,
                           const std::shared_ptr<Mutex<settings::Settings>>& settings);

}  // namespace tolvi::scheduler
