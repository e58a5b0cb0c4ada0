#include "scheduler/manager.hpp"

#include <date/tz.h>

#include <chrono>
#include <exception>

#include "platform/log/log.hpp"
#include "platform/panic/panic.hpp"

namespace tolvi::scheduler {
namespace {

const log::Target log_scheduler{"tolvi_lib::scheduler"};

template <class Duration>
std::uint32_t hours_since_midnight(Duration since_epoch) {
  const auto day = date::floor<date::days>(since_epoch);
  return static_cast<std::uint32_t>(date::floor<std::chrono::hours>(since_epoch - day).count());
}

}  // namespace

std::uint32_t system_local_hour(rt::SystemTime now) {
  const auto seconds = date::floor<std::chrono::seconds>(now);
  try {
    const auto local = date::current_zone()->to_local(seconds);
    return hours_since_midnight(local.time_since_epoch());
  } catch (const std::exception&) {
    // A machine without a zone database keeps its reminders going on UTC hours.
    return hours_since_midnight(seconds.time_since_epoch());
  }
}

SchedulerManager SchedulerManager::create(shell::App& app, LocalHour local_hour) {
  SchedulerManager manager;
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
  if (auto found = manager.entries.find(breathing_prompt_entry); found != manager.entries.end()) {
    found->second.interval = scheduler.interval;
    found->second.active_hours = scheduler.active_hours;
  }
  if (auto found = manager.entries.find(micro_breath_entry); found != manager.entries.end()) {
    found->second.enabled = settings.micro_reminders.enabled;
    found->second.interval = settings::Fixed{settings.micro_reminders.interval_minutes};
    found->second.active_hours = scheduler.active_hours;
  }
  if (log_scheduler.enabled(log::Level::info))
    log_scheduler.info("scheduler settings applied: {}", settings::describe_scheduler_config(settings));
}

}  // namespace tolvi::scheduler
