/*
 * Runs one coroutine per entry that plans, sleeps and fires reminders. Each outer round takes a
 * fresh plan from the Scheduler, turns its interval into a delay and reports the due time before
 * sleeping. The inner loop then tries to claim the prompt, and goes round again only while the
 * claim has to wait for another prompt's release.
 */
#include "scheduler/loop.hpp"

#include <algorithm>
#include <asio/experimental/awaitable_operators.hpp>
#include <chrono>
#include <vector>

#include "platform/log/log.hpp"
#include "scheduler/log_target.hpp"

namespace tolvi::scheduler {
namespace {

using namespace asio::experimental::awaitable_operators;

constexpr std::uint64_t longest_wait_seconds =
    static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(rt::longest_wait).count());

// The one-minute floor keeps a hand-edited 0 from turning a loop into a busy one.
std::uint64_t interval_seconds(std::uint64_t minutes) {
  minutes = std::max<std::uint64_t>(minutes, 1);
  // Compared by division, so a huge minute count is capped before the multiplication could
  // overflow.
  return minutes > longest_wait_seconds / 60 ? longest_wait_seconds : minutes * 60;
}

std::uint64_t subsecond_nanos(rt::SystemTime now) {
  constexpr std::int64_t second = 1'000'000'000;
  // An instant before the epoch leaves a negative remainder: -1 becomes 999,999,999, which keeps
  // the unsigned cast in range.
  const auto nanos = now.time_since_epoch().count() % second;
  return static_cast<std::uint64_t>(nanos < 0 ? nanos + second : nanos);
}

// The lock lasts for this one expression, so the loop does not hold it across a co_await.
bool onboarding_completed(Mutex<settings::Settings>& settings) { return settings.lock()->completed_onboarding; }

}  // namespace

std::uint64_t delay_seconds(const settings::IntervalMode& interval, std::uint64_t subsecond_nanos) {
  if (const auto* fixed = std::get_if<settings::Fixed>(&interval)) return interval_seconds(fixed->minutes);
  const auto& random = std::get<settings::Random>(interval);
  const std::uint64_t low = interval_seconds(random.min_minutes);
  const std::uint64_t high = interval_seconds(random.max_minutes);
  // Bounds of 5 and 10 minutes give a span of 300; 123,456,789 ns leaves 189, so the wait is 489
  // s. The largest possible here is 599, one short of the upper bound.
  const std::uint64_t span = high > low ? high - low : 1;
  return std::min(low + subsecond_nanos % span, longest_wait_seconds);
}

// Both pointers are taken by value, so the coroutine's frame keeps its own share across each
// suspension.
asio::awaitable<void> scheduler_entry_loop(std::shared_ptr<Scheduler> scheduler, AppWindow entry,
                                           std::shared_ptr<Mutex<settings::Settings>> settings) {
  auto& runtime = scheduler->runtime();
  const std::string_view name = label(entry);
  for (;;) {
    auto planned = scheduler->plan(entry);
    if (!planned) co_return;
    const auto delay = delay_seconds(planned->interval, subsecond_nanos(runtime.clock().system_now()));
    if (log_scheduler.enabled(log::Level::info))
      log_scheduler.info("scheduler {}: next fire in {}s (mode={})", name, delay, planned->interval.fmt_debug());
    const auto due = rt::saturating_add(runtime.clock().now(), rt::saturating_seconds(delay));
    scheduler->due_at(entry, due);

    auto woken = co_await (runtime.sleep_until(due) || planned->restart->wait());
    // Index 1 is the restart side of the wait; the old due time is dropped and a new delay counts
    // from now.
    if (woken.index() == 1) {
      log_scheduler.info("scheduler {}: restarted by settings change", name);
      continue;
    }
    // Checked again, every gate, each time a prompt it waits behind is released.
    for (;;) {
      if (!onboarding_completed(*settings)) {
        log_scheduler.info("scheduler {}: skipping fire, onboarding not completed", name);
        break;
      }
      auto claim = scheduler->try_claim_prompt(Asker::reminder, entry, runtime.clock().system_now());
      if (claim.outcome == Claim::removed) co_return;
      if (claim.outcome == Claim::granted) scheduler->fire(entry, claim.notification);
      // After firing, or when a gate refuses, control returns to the outer loop for the next plan.
      if (claim.outcome != Claim::waiting) break;
      // A settings save meanwhile plans the entry anew: what it waited for is not fired.
      auto first = co_await (claim.released->wait() || planned->restart->wait());
      // This break leaves only the inner loop, so the entry is planned again with its new
      // settings.
      if (first.index() == 1) {
        log_scheduler.info("scheduler {}: restarted by settings change", name);
        break;
      }
    }
  }
}

void start_scheduler_loops(const std::shared_ptr<Scheduler>& scheduler,
                           const std::shared_ptr<Mutex<settings::Settings>>& settings) {
  for (AppWindow entry : scheduler->entry_windows())
    scheduler->runtime().spawn(scheduler_entry_loop(scheduler, entry, settings));
}

}  // namespace tolvi::scheduler
