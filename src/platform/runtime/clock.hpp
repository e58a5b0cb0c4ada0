#pragma once
// Clocks of the runtime. Code that waits or reads the time takes them from its `Runtime`, so a test
// runs the same code on a virtual clock that it moves forward itself.
#include <chrono>
#include <cstdint>
#include <mutex>

namespace tolvi::rt {

using Duration = std::chrono::nanoseconds;
using SteadyTime = std::chrono::time_point<std::chrono::steady_clock, Duration>;
using SystemTime = std::chrono::sys_time<Duration>;

// The longest wait any timer takes. Every delay that comes from outside (a page, a link, a
// hand-edited file) goes through the saturating helpers below, so none can overflow a timer.
inline constexpr Duration longest_wait = std::chrono::hours(24 * 365 * 100);

Duration saturating_seconds(std::uint64_t seconds);
Duration saturating_milliseconds(std::uint64_t milliseconds);
Duration saturating(Duration d);  // negative becomes zero, longer than longest_wait becomes it
SteadyTime saturating_add(SteadyTime t, Duration d);

class Clock {
 public:
  virtual ~Clock() = default;
  virtual SteadyTime now() const = 0;         // monotonic
  virtual SystemTime system_now() const = 0;  // wall clock, UTC
};

class RealClock final : public Clock {
 public:
  SteadyTime now() const override;
  SystemTime system_now() const override;
};

// Both readings move together, and only when the owner moves them.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(SystemTime system_start);
  SteadyTime now() const override;
  SystemTime system_now() const override;
  void advance_to(SteadyTime t);  // never moves backwards

 private:
  mutable std::mutex mutex_;
  SteadyTime steady_;
  SystemTime system_;
};

}  // namespace tolvi::rt
