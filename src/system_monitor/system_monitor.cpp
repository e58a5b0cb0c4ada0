/*
 * Polls a list of conditions in a runtime task and reports when their combined state flips. Each
 * round sleeps, evaluates the conditions into a fresh result, stores the count and compares
 * engaged with the last reported value. The count and that value live in the coroutine alone, so
 * they need no lock. The change handler logs the flip and passes it on to the scheduler.
 */
#include "system_monitor/system_monitor.hpp"

#include <asio/awaitable.hpp>
#include <cstdint>
#include <exception>
#include <limits>

#include "platform/describe/describe.hpp"
#include "platform/log/log.hpp"
#include "platform/panic/panic.hpp"
#include "platform/sync/mutex.hpp"
#include "settings/settings.hpp"

namespace tolvi::system_monitor {
namespace {

const log::Target log_monitor{"tolvi_lib::system_monitor"};
const log::Target log_lib{"tolvi_lib"};

struct Poll {
  std::uint32_t count = 0;  // polls in a row on which a condition held
  bool engaged = false;
  std::optional<std::string> reason;
};

// The count goes 0, 1, 2 over two active polls and engages at 2. A default Poll is the cleared
// state, so one idle or disabled poll puts the count back to 0 and engaging again takes two more.
Poll poll_once(const Conditions& conditions, bool enabled, std::uint32_t count) {
  if (!enabled) return {};
  for (const auto& condition : conditions) {
    if (!condition->is_active()) continue;
    // Stops at the maximum, since a wrap to 0 would clear a condition that still holds.
    const std::uint32_t held = count == std::numeric_limits<std::uint32_t>::max() ? count : count + 1;
    return {held, held >= 2, std::string(condition->name())};
  }
  return {};
}

// Everything but the runtime is taken by value and lives in the coroutine's frame; the runtime is
// a reference and must outlive the task.
asio::awaitable<void> system_monitor_loop(rt::Runtime& runtime, std::shared_ptr<Mutex<settings::Settings>> settings,
                                          SystemMonitor monitor, OnChange on_change) {
  std::uint32_t count = 0;
  bool reported = false;
  for (;;) {
    // Waiting outside the try, ahead of the poll, keeps a poll that fails every time from
    // spinning.
    co_await runtime.sleep(monitor.poll);
    // A failing condition or change handler costs that one poll, not the monitor: the state moves
    // only once a poll has been read whole, and a change whose report failed is reported again.
    try {
      // The lock guard is a temporary that lasts to the end of this statement, so the settings
      // stay locked while the conditions are asked. A condition should not lock them itself; the
      // change handler runs after the release.
      const Poll poll = poll_once(monitor.conditions, settings->lock()->auto_pause.enabled, count);
      count = poll.count;
      if (poll.engaged != reported) {
        on_change(poll.engaged, poll.reason);
        reported = poll.engaged;
      }
    } catch (...) {
      report_panic(std::current_exception());
    }
  }
}

}  // namespace

// The order sets precedence: with both devices in use the reason is "microphone".
Conditions device_conditions(capture::MicrophoneProbe microphone, capture::CameraProbe camera) {
  return {std::make_shared<MicrophoneCondition>(std::move(microphone)),
          std::make_shared<CameraCondition>(std::move(camera))};
}

void start_system_monitor(SystemMonitor monitor, rt::Runtime& runtime,
                          std::shared_ptr<Mutex<settings::Settings>> settings, OnChange on_change) {
  if (log_monitor.enabled(log::Level::info)) {
    std::vector<std::string> names;
    for (const auto& condition : monitor.conditions) names.push_back(describe::quoted(condition->name()));
    log_monitor.info("system monitor started poll={} conditions={}", describe::duration(monitor.poll),
                     describe::list(names));
  }
  runtime.spawn(system_monitor_loop(runtime, std::move(settings), std::move(monitor), std::move(on_change)));
}

void on_auto_pause_change(scheduler::Scheduler& scheduler, bool engaged, const std::optional<std::string>& reason) {
  if (log_lib.enabled(log::Level::info)) {
    log_lib.info("auto-pause {} reason={}", engaged ? "engaged" : "cleared",
                 reason ? describe::some(describe::quoted(*reason)) : describe::none());
  }
  scheduler.set_auto_paused(engaged, reason);
}

}  // namespace tolvi::system_monitor
