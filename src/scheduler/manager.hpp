#pragma once
// The reminder engine's state: two reminder entries, the open-prompt marker and the flags that hold
// reminders back. One value for the program, in the state registry as
// `tolvi::Mutex<SchedulerManager>` behind a shared_ptr (the scheduler lock).
//
// Lock rules: hold the scheduler lock only to read or change fields, never across a wait, never
// together with another lock of the registry, and never while calling into this module's
// functions (each takes the lock itself). Log target: `tolvi_lib::scheduler`.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/runtime/clock.hpp"
#include "platform/runtime/notifier.hpp"
#include "platform/shell/app.hpp"
#include "platform/sync/mutex.hpp"
#include "platform/time/zone.hpp"
#include "settings/settings.hpp"

namespace tolvi::scheduler {

inline constexpr const char* breathing_prompt_entry = "breathing_prompt";
inline constexpr const char* micro_breath_entry = "micro_breath_reminders";

struct SchedulerEntry {
  settings::IntervalMode interval;
  std::optional<settings::Notification> notification;                       // the preamble; none: the window at once
  std::optional<settings::ActiveHours> active_hours;                        // none: any hour
  std::shared_ptr<rt::Notifier> notify = std::make_shared<rt::Notifier>();  // restarts the loop's plan
  std::shared_ptr<rt::Notifier> snooze_cancel;                              // the pending snooze's own handle, or null
  bool enabled = true;
};

// Whole hours since local midnight (0 to 23) at a wall-clock instant.
using LocalHour = std::function<std::uint32_t(rt::SystemTime)>;

// The hour in `zone`, with the offset in force at the instant.
LocalHour local_hour_in(time::Zone zone);

struct SchedulerManager {
  // The two entries: "breathing_prompt" every 45 minutes with a 30-second preamble, and
  // "micro_breath_reminders" every 15 minutes without one; both enabled. Start-up gives the hour
  // of the local zone it registers (time::Zone), the one the statistics use too.
  static SchedulerManager create(shell::App& app, LocalHour local_hour);

  shell::App* app = nullptr;
  std::optional<std::string> active;  // the entry whose prompt is open
  std::map<std::string, SchedulerEntry, std::less<>> entries;
  std::shared_ptr<rt::Notifier> timed_pause_cancel;  // the running timed pause's own handle, or null
  bool paused = false;                               // by the user: the tray's toggle or a timed pause
  bool auto_paused = false;                          // while the camera or microphone is in use
  LocalHour local_hour;
};

using SharedScheduler = std::shared_ptr<Mutex<SchedulerManager>>;

// The manager registered in the state registry; panics when start-up has not registered it.
SharedScheduler scheduler_of(shell::App& app);

// Copies the breathing prompt's interval and active hours, and the micro breath's enabled flag,
// interval and the same active hours, then logs "scheduler settings applied: …". The preamble of
// the breathing prompt is not taken from the settings. Wakes nothing: the caller wakes the entries
// when the loops should plan again. The caller holds the lock.
void apply_settings_to_scheduler(SchedulerManager& manager, const settings::Settings& settings);

// What shows the user that reminders are paused (the tray). The timed pause finds it in the state
// registry; a missing one is a fault of start-up and panics. Any thread.
class PauseIndicator {
 public:
  virtual ~PauseIndicator() = default;
  virtual void show_paused(shell::App& app, bool paused) = 0;
};

}  // namespace tolvi::scheduler
