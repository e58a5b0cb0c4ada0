#pragma once
// When breathing prompts fire: the interval between them, the local hours they may fire in and the
// preamble notification. The reader puts no bound between fields (a Random whose minimum exceeds its
// maximum is kept as it is).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tolvi::settings {

struct Fixed {
  std::uint64_t minutes = 0;
  friend bool operator==(const Fixed&, const Fixed&) = default;
};

struct Random {
  std::uint64_t min_minutes = 0;
  std::uint64_t max_minutes = 0;
  friend bool operator==(const Random&, const Random&) = default;
};

struct IntervalMode : std::variant<Fixed, Random> {
  using variant::variant;

  // Fixed { minutes: 45 }, Random { min_minutes: 10, max_minutes: 30 }
  std::string fmt_debug() const;
};

// Whole hours of the local clock.
struct ActiveHours {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  friend bool operator==(const ActiveHours&, const ActiveHours&) = default;

  // ActiveHours { start: 9, end: 17 }
  std::string fmt_debug() const;
};

enum class NotificationType : std::uint8_t { BreathingPrompt };

// The value's name: BreathingPrompt.
std::string_view fmt_debug(NotificationType type);

// Also the payload of the "notification" event and the `notification` value of a start-breathing link.
struct Notification {
  NotificationType notification_type = NotificationType::BreathingPrompt;
  std::uint64_t duration = 0;  // the preamble's countdown, in seconds
  friend bool operator==(const Notification&, const Notification&) = default;
};

struct SchedulerConfig {
  IntervalMode interval = Fixed{45};
  std::optional<ActiveHours> active_hours;  // none: any hour
  std::optional<Notification> notification;
  friend bool operator==(const SchedulerConfig&, const SchedulerConfig&) = default;
};

}  // namespace tolvi::settings
