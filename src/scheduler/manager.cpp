/*
 * Builds the reminder engine's starting state, finds it in the state registry and copies settings
 * into it. create gives both entries their defaults; apply_settings_to_scheduler later overwrites
 * the parts that settings govern and leaves the notifier handles and pause flags alone.
 */
#include "scheduler/manager.hpp"

#include <chrono>

#include "platform/log/log.hpp"
#include "platform/panic/panic.hpp"

namespace tolvi::scheduler {
namespace {

const log::Target log_scheduler{"tolvi_lib::scheduler"};

}  // namespace

LocalHour local_hour_in(time::Zone zone) {
  return [zone](rt::SystemTime now) {
    // 14:59:30 local time is 14 h 59 min 30 s past the floored day, which floors to 14. Flooring,
    // unlike a plain cast, also puts instants before 1970 in the right day.
    const auto local = zone.to_local(std::chrono::floor<std::chrono::seconds>(now));
    const auto day = std::chrono::floor<std::chrono::days>(local);
    return static_cast<std::uint32_t>(std::chrono::floor<std::chrono::hours>(local - day).count());
  };
}

SchedulerManager SchedulerManager::create(shell::App& app, LocalHour local_hour) {
  SchedulerManager manager;
  // A plain pointer that owns nothing, so the app must outlive the manager.
  manager.app = &app;
  manager.local_hour = std::move(local_hour);
  manager.entries[breathing_prompt_entry] = SchedulerEntry{
      .interval = settings::Fixed{45},
      .notification = settings::Notification{settings::NotificationType::BreathingPrompt, 30},
  };
  manager.entries[micro_breath_entry] = SchedulerEntry{.interval = settings::Fixed{15}};
  return manager;
}

SharedScheduler scheduler_of(shell::App& app) {
  auto manager = app.state().try_get<Mutex<SchedulerManager>>();
  if (!manager) panic("state not managed: SchedulerManager");
  return manager;
}

void apply_settings_to_scheduler(SchedulerManager& manager, const settings::Settings& settings) {
  const auto& scheduler = settings.scheduler;
  // Looked up with find because operator[] would create a missing entry.
  if (auto found = manager.entries.find(breathing_prompt_entry); found != manager.entries.end()) {
    found->second.interval = scheduler.interval;
    found->second.active_hours = scheduler.active_hours;
  }
  if (auto found = manager.entries.find(micro_breath_entry); found != manager.entries.end()) {
    // Only this entry takes its enabled flag from the settings here.
    found->second.enabled = settings.micro_reminders.enabled;
    found->second.interval = settings::Fixed{settings.micro_reminders.interval_minutes};
    found->second.active_hours = scheduler.active_hours;
  }
  if (log_scheduler.enabled(log::Level::info))
    log_scheduler.info("scheduler settings applied: {}", settings::describe_scheduler_config(settings));
}

}  // namespace tolvi::scheduler
