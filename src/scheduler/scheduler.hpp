#pragma once
// The reminder engine's state, as one object: the two reminder entries, the open-prompt marker,
// the flags that hold reminders back and the handles of the pending snoozes and the timed pause.
// One value for the program, in the state registry as `std::shared_ptr<Scheduler>`.
//
// Thread rules: every method may be called from any thread. The state sits behind one mutex
// inside the object that no caller ever sees: each method holds it only for its own reads and
// changes (and the skip line that reports them), never across a wait, and releases it before it
// spawns a task or tells a listener, so listeners and tasks may call back in. No other lock of the
// program is taken while it is held. Log target: `tolvi_lib::scheduler`.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/runtime/clock.hpp"
#include "platform/runtime/notifier.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/shell/app.hpp"
#include "platform/sync/mutex.hpp"
#include "platform/time/local_zone.hpp"
#include "settings/settings.hpp"
#include "windows/app_window.hpp"

namespace tolvi::scheduler {

// Whole hours since local midnight (0 to 23) at a wall-clock instant.
using LocalHour = std::function<std::uint32_t(rt::SystemTime)>;

// The hour in the zone `zones` gives at each reading, with the offset in force at the instant.
LocalHour local_hour_in(time::LocalZone zones);

// What an entry is set to; a copy.
struct EntryConfig {
  settings::IntervalMode interval;
  std::optional<settings::Notification> notification;  // the preamble; none: the window at once
  std::optional<settings::ActiveHours> active_hours;   // none: any hour
  bool enabled = true;
};

// Who asks for a prompt. Each passes the gates that apply to it.
enum class Asker {
  reminder,  // an entry's loop: enabled, not paused, within the active hours, not auto-paused, none open
  manual,    // `show_prompt`, the tray's "Breathe Now": none open
  link,      // a start-breathing link: always; the prompt is marked open over whatever was
};

struct Claim {
  // waiting: a breathing prompt reminder that fell due while a micro breath is open, every other
  // gate open; its loop checks again when `released` wakes (at the next release of a mark).
  enum Outcome { granted, refused, removed, waiting } outcome = refused;
  std::optional<settings::Notification> notification;  // the entry's preamble, when granted
  std::optional<AppWindow> open;                       // the prompt that was open, when refused or waiting
  std::shared_ptr<rt::Notifier> released;              // when waiting
};

struct Status {
  bool paused = false;                           // by the user: the tray's toggle or a timed pause
  bool auto_paused = false;                      // while the camera or microphone is in use
  std::optional<std::string> auto_pause_reason;  // the condition that engaged it ("microphone", "camera")
};

enum class Change { pause, auto_pause };

// Told after each change of `paused` (also a timed pause that replaces another) or of
// `auto_paused`, with the state right after that change. Runs on the thread that made the change.
using Listener = std::function<void(Change, const Status&)>;

// Shows a granted prompt: its preamble, when it has one, then the entry's window. Start-up gives
// `trigger_prompt` on the app (prompt.hpp).
using Fire = std::function<void(AppWindow entry, std::optional<settings::Notification> notification)>;

// What an entry's loop waits on: its interval, and the signal that makes it plan again.
struct Plan {
  settings::IntervalMode interval;
  std::shared_ptr<rt::Notifier> restart;
};

class Scheduler : public std::enable_shared_from_this<Scheduler> {
 public:
  // The two entries, by the window each shows: the breathing prompt every 45 minutes with a
  // 30-second preamble, and the micro breath every 15 minutes without one; both enabled. Start-up gives the hour
  // of the local zone it registers (time::LocalZone), the one the statistics use too. The snoozes, the
  // timed pause and the loops wait on `runtime`, which outlives the scheduler's tasks; `fire` shows
  // what they grant.
  static std::shared_ptr<Scheduler> create(LocalHour local_hour, rt::Runtime& runtime, Fire fire);

  rt::Runtime& runtime() const { return runtime_; }
  // Shows a prompt already claimed (`try_claim_prompt`), through `fire`.
  void fire(AppWindow entry, std::optional<settings::Notification> notification) const;

  // --- the open prompt
  // The one place that decides whether a prompt may open; when it may, the prompt is marked open
  // under the same hold of the lock. A refused reminder logs its "skipping fire" line here.
  // Reminders due together both count: a breathing prompt that falls due while a micro breath is
  // open waits for it to close (`Claim::waiting`, logged), and a micro breath that falls due with
  // the breathing prompt (`due_at`) gives way to it: the mark is held for the breathing prompt's
  // loop and the micro breath is skipped.
  Claim try_claim_prompt(Asker asker, AppWindow entry, rt::SystemTime now = {});
  // Clears the marker when it holds `entry`, and wakes a reminder waiting for a prompt to close.
  void release_prompt(AppWindow entry);
  std::optional<AppWindow> open_prompt() const;

  // --- holding reminders back; each tells the listeners. The loops are not woken: they find the
  // flags at their next check.
  // The manual pause or resume: ends a running timed pause and flips `paused`; the new value.
  bool toggle_pause();
  // Pauses for `seconds`, replacing a running timed pause; logs "reminders paused for {}s".
  void timed_pause(std::uint64_t seconds);
  void set_auto_paused(bool engaged, std::optional<std::string> reason);
  Status status() const;
  void on_change(Listener listener);

  // --- snooze: cancels the entry's pending snooze, restarts its loop's plan and fires the entry
  // after `seconds` past the active hours, `enabled` and onboarding, marking it open when no prompt
  // is. A snooze that elapses while paused or auto-paused is dropped and its loop plans anew.
  void snooze(AppWindow entry, std::uint64_t seconds);

  // --- settings and the loops
  // Copies the breathing prompt's interval and active hours, and the micro breath's enabled flag,
  // interval and the same active hours, then logs "scheduler settings applied: …". The preamble of
  // the breathing prompt is not taken from the settings. Wakes nothing.
  void apply_settings(const settings::Settings& settings);
  // Makes every entry's loop plan again from now (a wake given while a loop is not waiting is kept).
  void restart_loops();
  std::vector<AppWindow> entry_windows() const;
  std::optional<EntryConfig> entry(AppWindow entry) const;
  // When the entry's loop checks next (runtime clock); its next reminder claim counts as due then.
  // A mark held for the breathing prompt's fire is given back when its loop plans anew instead.
  void due_at(AppWindow entry, rt::SteadyTime at);
  // None, with the Warn line "scheduler {}: entry removed, stopping loop", for a window without an
  // entry.
  std::optional<Plan> plan(AppWindow entry) const;

 private:
  struct Entry {
    EntryConfig config;
    std::shared_ptr<rt::Notifier> restart = std::make_shared<rt::Notifier>();
    std::shared_ptr<rt::Notifier> snooze_cancel;  // the pending snooze's own handle, or null
    std::optional<rt::SteadyTime> due;            // the loop's next check, until it claims
  };
  struct State {
    std::optional<AppWindow> active;               // the entry whose prompt is open
    bool held_for_due = false;                     // `active` is the breathing prompt, held for its loop falling due
    std::shared_ptr<rt::Notifier> release_waiter;  // a loop waiting for a prompt to close, or null
    std::map<AppWindow, Entry> entries;
    std::shared_ptr<rt::Notifier> timed_pause_cancel;  // the running timed pause's own handle, or null
    Status status;
    std::vector<Listener> listeners;

    // Clears the mark held for the breathing prompt's loop, when one is held.
    void take_held_mark() {
      if (std::exchange(held_for_due, false)) active.reset();
    }
  };
  enum class SnoozeEnd { fire, dropped, cancelled, removed };
  enum class Asking { reminder, manual, link, snooze };
  enum class Opening { marked, unmarked, held };
  static Opening decide(const Status& status, std::optional<AppWindow> open, Asking asking, const EntryConfig& entry,
                        bool within_active_hours);
  static bool gives_way(const State& state, std::optional<rt::SteadyTime> due, std::uint32_t hour);

  Scheduler(LocalHour local_hour, rt::Runtime& runtime, Fire fire);
  void tell(Change change, const Status& status) const;
  SnoozeEnd end_snooze(AppWindow entry, const std::shared_ptr<rt::Notifier>& cancel,
                       std::optional<settings::Notification>& notification);
  std::optional<Status> end_timed_pause(const std::shared_ptr<rt::Notifier>& cancel);
  static asio::awaitable<void> snooze_task(std::shared_ptr<Scheduler> self, AppWindow entry, std::uint64_t seconds,
                                           std::shared_ptr<rt::Notifier> cancel);
  static asio::awaitable<void> timed_pause_task(std::shared_ptr<Scheduler> self, std::uint64_t seconds,
                                                std::shared_ptr<rt::Notifier> cancel);

  const LocalHour local_hour_;
  rt::Runtime& runtime_;
  const Fire fire_;
  mutable Mutex<State> state_;
};

// The scheduler registered in the state registry; panics when start-up has not registered it.
std::shared_ptr<Scheduler> scheduler_of(shell::App& app);

}  // namespace tolvi::scheduler
