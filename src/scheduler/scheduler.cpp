/*
 * Keeps which prompt is open, the pause flags and the two reminder entries behind one lock, and
 * rules on each request to show a prompt. A reminder loop gets its interval from `plan`, reports
 * its next check with `due_at` and then asks `try_claim_prompt`. A grant sets the open-prompt
 * marker in the same hold of the lock, and until `release_prompt` clears it, reminders and manual
 * requests are turned away. `decide` holds the gate rules for claims and elapsed snoozes alike.
 * Pause changes are copied under the lock and told to the listeners after it is released.
 */
#include "scheduler/scheduler.hpp"

#include <chrono>

#include "platform/describe/describe.hpp"
#include "platform/log/log.hpp"
#include "platform/panic/panic.hpp"
#include "scheduler/log_target.hpp"

namespace tolvi::scheduler {
// The zone is read at each call, so a change of zone counts from the next reading. Subtracting the
// start of the local day leaves the time since midnight: 13:59:59 gives 13. Rounding down with
// `floor` keeps the result within 0 to 23 for instants before the epoch too.
LocalHour local_hour_in(time::LocalZone zones) {
  return [zones = std::move(zones)](rt::SystemTime now) {
    const auto local = zones.now().to_local(std::chrono::floor<std::chrono::seconds>(now));
    const auto day = std::chrono::floor<std::chrono::days>(local);
    return static_cast<std::uint32_t>(std::chrono::floor<std::chrono::hours>(local - day).count());
  };
}

Scheduler::Scheduler(LocalHour local_hour, rt::Runtime& runtime, Fire fire)
    : local_hour_(std::move(local_hour)), runtime_(runtime), fire_(std::move(fire)) {}

// The constructor is private and leaves the entries empty, so this is where they are filled. The
// object must be owned by a `shared_ptr`, because the snooze and timed pause tasks are started
// with `shared_from_this`.
std::shared_ptr<Scheduler> Scheduler::create(LocalHour local_hour, rt::Runtime& runtime, Fire fire) {
  std::shared_ptr<Scheduler> scheduler(new Scheduler(std::move(local_hour), runtime, std::move(fire)));
  {
    auto state = scheduler->state_.lock();
    // Forty-five is a multiple of fifteen, so loops planned from the same moment can fall due
    // together; `gives_way` settles that case.
    state->entries[AppWindow::BreathingPrompt].config = EntryConfig{
        .interval = settings::Fixed{45},
        .notification = settings::Notification{settings::NotificationType::BreathingPrompt, 30},
    };
    state->entries[AppWindow::MicroBreath].config = EntryConfig{.interval = settings::Fixed{15}};
  }
  return scheduler;
}

void Scheduler::fire(AppWindow entry, std::optional<settings::Notification> notification) const {
  // Calling an empty `std::function` would throw, so without a `Fire` nothing is shown. The marker
  // the caller claimed is not touched either way.
  if (fire_) fire_(entry, notification);
}

std::shared_ptr<Scheduler> scheduler_of(shell::App& app) {
  auto scheduler = app.state().try_get<Scheduler>();
  if (!scheduler) panic("state not managed: Scheduler");
  return scheduler;
}

namespace {

// Loops that plan at one moment (start-up, a settings save) fall due within moments of each other,
// a little later on a loaded machine: dues this close count as together.
constexpr rt::Duration due_together = std::chrono::seconds(1);

// The end hour is excluded: with 9 to 17, a reminder at 16:59 passes and one at 17:00 does not.
bool within_hours(const EntryConfig& entry, std::uint32_t hour) {
  return !entry.active_hours || (entry.active_hours->start <= hour && hour < entry.active_hours->end);
}

}  // namespace

// Works only on its arguments and changes nothing, so callers can also ask what would happen with
// another `open`. Setting the marker is left to them: `marked` means take it, `unmarked` means
// fire without it.
Scheduler::Opening Scheduler::decide(const Status& status, std::optional<AppWindow> open, Asking asking,
                                     const EntryConfig& entry, bool within_active_hours) {
  const bool held_back = status.paused || status.auto_paused;
  switch (asking) {
    case Asking::reminder:
      return entry.enabled && !held_back && within_active_hours && !open ? Opening::marked : Opening::held;
    case Asking::manual: return open ? Opening::held : Opening::marked;
    case Asking::link: return Opening::marked;
    case Asking::snooze:
      // Past the active hours, `enabled` and onboarding, but not past a pause; over another open
      // prompt it fires without taking that prompt's mark.
      if (held_back) return Opening::held;
      return open ? Opening::unmarked : Opening::marked;
  }
  return Opening::held;
}

// A micro breath falling due at `due` gives way to a breathing prompt due with it, or before it,
// whose loop has not checked yet and would fire: otherwise whichever loop ran first would win, and
// the breathing prompt could wait behind a micro breath that fell due in the same moment.
bool Scheduler::gives_way(const State& state, std::optional<rt::SteadyTime> due, std::uint32_t hour) {
  // An empty `due` on the breathing prompt means its loop has already claimed or has not planned
  // yet, so there is nothing to give way to.
  auto breathing = state.entries.find(AppWindow::BreathingPrompt);
  if (!due || breathing == state.entries.end() || !breathing->second.due) return false;
  // With the micro breath due at 12:00:00.0, a breathing prompt due at 12:00:00.8 counts as
  // together and one due at 12:00:01.5 does not. One due earlier passes as well.
  if (*breathing->second.due > rt::saturating_add(*due, due_together)) return false;
  const auto& config = breathing->second.config;
  return decide(state.status, state.active, Asking::reminder, config, within_hours(config, hour)) != Opening::held;
}

Claim Scheduler::try_claim_prompt(Asker asker, AppWindow window, rt::SystemTime now) {
  auto state = state_.lock();
  auto found = state->entries.find(window);
  if (found == state->entries.end()) {
    log_scheduler.warn("scheduler {}: entry removed, stopping loop", label(window));
    return {.outcome = Claim::removed};
  }
  const auto& entry = found->second.config;
  const Asking asking = asker == Asker::reminder ? Asking::reminder
                        : asker == Asker::manual ? Asking::manual
                                                 : Asking::link;
  const bool reminder = asking == Asking::reminder;
  // Emptied whatever the outcome, so that `gives_way` no longer counts on a loop that has already
  // checked.
  const auto due = reminder ? std::exchange(found->second.due, std::nullopt) : std::nullopt;
  // Manual and link requests are decided without the hours, so the zero never affects them.
  const std::uint32_t hour = reminder ? local_hour_(now) : 0;
  const bool within_active_hours = within_hours(entry, hour);
  // The mark held for this loop's fire is its own to take.
  if (reminder && window == AppWindow::BreathingPrompt) state->take_held_mark();

  Opening opening = decide(state->status, state->active, asking, entry, within_active_hours);
  if (opening != Opening::held && reminder && window == AppWindow::MicroBreath && gives_way(*state, due, hour)) {
    // No window is open yet: the marker is set early so that nothing but a link or a snooze gets
    // in before the breathing prompt's loop checks. The skip line below then names the breathing
    // prompt as active.
    state->active = AppWindow::BreathingPrompt;
    state->held_for_due = true;
    opening = Opening::held;
  }
  if (opening != Opening::held) {
    state->active = window;
    state->held_for_due = false;  // a link marks over a held mark: its prompt holds the mark now
    return {.outcome = Claim::granted, .notification = entry.notification};
  }
  // Refused only because a micro breath is open: the breathing prompt comes once it closes.
  if (reminder && window == AppWindow::BreathingPrompt && state->active == AppWindow::MicroBreath &&
      decide(state->status, std::nullopt, asking, entry, within_active_hours) != Opening::held) {
    // Stored in the same hold of the lock that saw the micro breath open, so its release cannot
    // slip in between and leave the loop unwoken.
    state->release_waiter = std::make_shared<rt::Notifier>();
    log_scheduler.info("scheduler {}: waiting for {} to close", label(window), label(*state->active));
    return {.outcome = Claim::waiting, .open = state->active, .released = state->release_waiter};
  }
  if (reminder && log_scheduler.enabled(log::Level::info)) {
    log_scheduler.info(
        "scheduler {}: skipping fire enabled={} paused={} auto_paused={} within_active_hours={} local_hour={} "
        "active_hours={} active={}",
        label(window), entry.enabled, state->status.paused, state->status.auto_paused, within_active_hours, hour,
        entry.active_hours ? describe::some(entry.active_hours->fmt_debug()) : describe::none(),
        state->active ? describe::some(describe::quoted(label(*state->active))) : describe::none());
  }
  // `open` is empty when a pause, the hours or a disabled entry refused the claim and no prompt
  // was open.
  return {.outcome = Claim::refused, .open = state->active};
}

void Scheduler::release_prompt(AppWindow window) {
  std::shared_ptr<rt::Notifier> waiter;
  {
    auto state = state_.lock();
    // A link may have marked another window meanwhile; the late close of the earlier prompt must
    // not clear that newer mark.
    if (state->active == window) {
      state->active.reset();
      state->held_for_due = false;
    }
    // Whatever was released, the waiting loop checks every gate again.
    waiter = std::exchange(state->release_waiter, nullptr);
  }
  if (waiter) waiter->notify_one();
}

// Also gives the breathing prompt while its mark is only held for its loop, before it is shown.
std::optional<AppWindow> Scheduler::open_prompt() const { return state_.lock()->active; }

bool Scheduler::toggle_pause() {
  Status now;
  {
    auto state = state_.lock();
    // With the handle gone, a timed pause ending at this moment finds it is no longer the owner
    // and leaves `paused` alone. During a timed pause `paused` is true, so the flip below resumes.
    if (auto timed = std::exchange(state->timed_pause_cancel, nullptr)) timed->notify_one();
    state->status.paused = !state->status.paused;
    now = state->status;
  }
  tell(Change::pause, now);
  return now.paused;
}

void Scheduler::set_auto_paused(bool engaged, std::optional<std::string> reason) {
  Status now;
  {
    auto state = state_.lock();
    state->status.auto_paused = engaged;
    // Replaced on each call, so passing no reason clears the earlier one.
    state->status.auto_pause_reason = std::move(reason);
    now = state->status;
  }
  tell(Change::auto_pause, now);
}

Status Scheduler::status() const { return state_.lock()->status; }

void Scheduler::on_change(Listener listener) { state_.lock()->listeners.push_back(std::move(listener)); }

void Scheduler::tell(Change change, const Status& status) const {
  // The lock is let go at the end of this statement, so a listener may call back in. One
  // registered during the loop hears from the next change on.
  const auto listeners = state_.lock()->listeners;
  for (const auto& listener : listeners) listener(change, status);
}

// The enabled flag and the hours count from an entry's next claim, but a new interval only once
// its loop calls `plan` again; `restart_loops` brings that about.
void Scheduler::apply_settings(const settings::Settings& settings) {
  {
    auto state = state_.lock();
    const auto& scheduler = settings.scheduler;
    if (auto found = state->entries.find(AppWindow::BreathingPrompt); found != state->entries.end()) {
      found->second.config.interval = scheduler.interval;
      found->second.config.active_hours = scheduler.active_hours;
    }
    if (auto found = state->entries.find(AppWindow::MicroBreath); found != state->entries.end()) {
      found->second.config.enabled = settings.micro_reminders.enabled;
      found->second.config.interval = settings::Fixed{settings.micro_reminders.interval_minutes};
      found->second.config.active_hours = scheduler.active_hours;
    }
  }
  if (log_scheduler.enabled(log::Level::info))
    log_scheduler.info("scheduler settings applied: {}", settings::describe_scheduler_config(settings));
}

void Scheduler::restart_loops() {
  std::vector<std::shared_ptr<rt::Notifier>> restarts;
  {
    auto state = state_.lock();
    // Copies of the handles keep them alive for the wakes below, which happen without the lock.
    for (const auto& [window, entry] : state->entries) restarts.push_back(entry.restart);
  }
  for (const auto& restart : restarts) restart->notify_one();
}

std::vector<AppWindow> Scheduler::entry_windows() const {
  std::vector<AppWindow> windows;
  auto state = state_.lock();
  for (const auto& [window, entry] : state->entries) windows.push_back(window);
  return windows;
}

std::optional<EntryConfig> Scheduler::entry(AppWindow window) const {
  auto state = state_.lock();
  auto found = state->entries.find(window);
  if (found == state->entries.end()) return std::nullopt;
  return found->second.config;
}

// Needed for each new plan, since a reminder claim empties `due`; without it, `gives_way` cannot
// see that two reminders coincide.
void Scheduler::due_at(AppWindow window, rt::SteadyTime at) {
  auto state = state_.lock();
  auto found = state->entries.find(window);
  if (found == state->entries.end()) return;
  found->second.due = at;
  // Planning anew, the breathing prompt's loop will not take the mark held for its last due.
  if (window == AppWindow::BreathingPrompt) state->take_held_mark();
}

// The loop shares the restart handle, so it can wait on it without holding the lock.
std::optional<Plan> Scheduler::plan(AppWindow window) const {
  auto state = state_.lock();
  auto found = state->entries.find(window);
  if (found == state->entries.end()) {
    log_scheduler.warn("scheduler {}: entry removed, stopping loop", label(window));
    return std::nullopt;
  }
  return Plan{found->second.config.interval, found->second.restart};
}

}  // namespace tolvi::scheduler
