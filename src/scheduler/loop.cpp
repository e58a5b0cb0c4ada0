#include "scheduler/loop.hpp"

#include <algorithm>
#include <asio/experimental/awaitable_operators.hpp>
#include <chrono>
#include <vector>

#include "platform/json/describe.hpp"
#include "platform/log/log.hpp"
#include "scheduler/prompt.hpp"

namespace tolvi::scheduler {
namespace {

using namespace asio::experimental::awaitable_operators;
namespace describe = json::describe;

const log::Target log_scheduler{"tolvi_lib::scheduler"};

constexpr std::uint64_t longest_wait_seconds =
    static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(rt::longest_wait).count());

// The one-minute floor keeps a hand-edited 0 from turning a loop into a busy one.
std::uint64_t interval_seconds(std::uint64_t minutes) {
  minutes = std::max<std::uint64_t>(minutes, 1);
  return minutes > longest_wait_seconds / 60 ? longest_wait_seconds : minutes * 60;
}

std::uint64_t subsecond_nanos(rt::SystemTime now) {
  constexpr std::int64_t second = 1'000'000'000;
  const auto nanos = now.time_since_epoch().count() % second;
  return static_cast<std::uint64_t>(nanos < 0 ? nanos + second : nanos);
}

bool onboarding_completed(shell::App& app) {
  return app.state().get<Mutex<settings::Settings>>().lock()->completed_onboarding;
}

struct Plan {
  settings::IntervalMode interval;
  std::shared_ptr<rt::Notifier> notify;
};

std::optional<Plan> plan(const SharedScheduler& manager, const std::string& name) {
  auto m = manager->lock();
  auto found = m->entries.find(name);
  if (found == m->entries.end()) {
    log_scheduler.warn("scheduler {}: entry removed, stopping loop", name);
    return std::nullopt;
  }
  return Plan{found->second.interval, found->second.notify};
}

enum class Check { fire, skip, removed };

// Under one hold of the lock: the gates, and the marker set when they all pass, so no other
// entry or manual request can mark a prompt open in between.
Check check(const SharedScheduler& manager, const std::string& name, rt::SystemTime now,
            std::optional<settings::Notification>& notification) {
  auto m = manager->lock();
  auto found = m->entries.find(name);
  if (found == m->entries.end()) {
    log_scheduler.warn("scheduler {}: entry removed, stopping loop", name);
    return Check::removed;
  }
  const auto& entry = found->second;
  const std::uint32_t hour = m->local_hour(now);
  const bool within_active_hours =
      !entry.active_hours || (entry.active_hours->start <= hour && hour < entry.active_hours->end);
  if (entry.enabled && !m->paused && within_active_hours && !m->auto_paused && !m->active) {
    m->active = name;
    notification = entry.notification;
    return Check::fire;
  }
  if (log_scheduler.enabled(log::Level::info)) {
    log_scheduler.info(
        "scheduler {}: skipping fire enabled={} paused={} auto_paused={} within_active_hours={} local_hour={} "
        "active_hours={} active={}",
        name, entry.enabled, m->paused, m->auto_paused, within_active_hours, hour,
        entry.active_hours ? describe::some(entry.active_hours->fmt_debug()) : describe::none(),
        m->active ? describe::some(describe::quoted(*m->active)) : describe::none());
  }
  return Check::skip;
}

}  // namespace

std::uint64_t delay_seconds(const settings::IntervalMode& interval, std::uint64_t subsecond_nanos) {
  if (const auto* fixed = std::get_if<settings::Fixed>(&interval)) return interval_seconds(fixed->minutes);
  const auto& random = std::get<settings::Random>(interval);
  const std::uint64_t low = interval_seconds(random.min_minutes);
  const std::uint64_t high = interval_seconds(random.max_minutes);
  const std::uint64_t span = high > low ? high - low : 1;
  return std::min(low + subsecond_nanos % span, longest_wait_seconds);
}

asio::awaitable<void> scheduler_entry_loop(shell::App& app, SharedScheduler manager, std::string name) {
  auto& runtime = app.runtime();
  for (;;) {
    auto planned = plan(manager, name);
    if (!planned) co_return;
    const auto delay = delay_seconds(planned->interval, subsecond_nanos(runtime.clock().system_now()));
    if (log_scheduler.enabled(log::Level::info))
      log_scheduler.info("scheduler {}: next fire in {}s (mode={})", name, delay, planned->interval.fmt_debug());

    auto woken = co_await (runtime.sleep(rt::saturating_seconds(delay)) || planned->notify->wait());
    if (woken.index() == 1) {
      log_scheduler.info("scheduler {}: restarted by settings change", name);
      continue;
    }
    if (!onboarding_completed(app)) {
      log_scheduler.info("scheduler {}: skipping fire, onboarding not completed", name);
      continue;
    }
    std::optional<settings::Notification> notification;
    switch (check(manager, name, runtime.clock().system_now(), notification)) {
      case Check::removed:
        co_return;
      case Check::fire:
        trigger_prompt(manager, name, notification);
        break;
      case Check::skip:
        break;
    }
  }
}

void start_scheduler_loops(shell::App& app, const SharedScheduler& manager) {
  std::vector<std::string> names;
  {
    auto m = manager->lock();
    for (const auto& [name, entry] : m->entries) names.push_back(name);
  }
  for (auto& name : names) app.runtime().spawn(scheduler_entry_loop(app, manager, std::move(name)));
}

}  // namespace tolvi::scheduler
