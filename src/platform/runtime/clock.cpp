/*
 * Clamps delays to between zero and longest_wait so that deadlines stay within the nanosecond
 * range, and reads time from the system or from a mutex-guarded virtual clock.
 */
#include "platform/runtime/clock.hpp"

#include <limits>

namespace tolvi::rt {

Duration saturating(Duration d) {
  if (d < Duration::zero()) return Duration::zero();
  return d > longest_wait ? longest_wait : d;
}

Duration saturating_seconds(std::uint64_t seconds) {
  // Compared in whole seconds before converting: 3,153,600,000 or more gives longest_wait, whereas
  // a huge count turned into nanoseconds first would overflow.
  constexpr auto limit = std::chrono::duration_cast<std::chrono::seconds>(longest_wait).count();
  return seconds >= static_cast<std::uint64_t>(limit) ? longest_wait : std::chrono::seconds(seconds);
}

Duration saturating_milliseconds(std::uint64_t milliseconds) {
  constexpr auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(longest_wait).count();
  return milliseconds >= static_cast<std::uint64_t>(limit) ? longest_wait : std::chrono::milliseconds(milliseconds);
}

SteadyTime saturating_add(SteadyTime t, Duration d) {
  // Once d is between zero and longest_wait, the subtraction below cannot overflow; a negative
  // delay gives back t itself.
  d = saturating(d);
  if (t.time_since_epoch() > Duration::max() - d) return SteadyTime(Duration::max());
  return t + d;
}

SteadyTime RealClock::now() const { return std::chrono::steady_clock::now(); }
SystemTime RealClock::system_now() const { return std::chrono::system_clock::now(); }

// The virtual steady clock starts at one day, so "now minus a little" never goes below zero.
VirtualClock::VirtualClock(SystemTime system_start) : steady_(std::chrono::hours(24)), system_(system_start) {}

SteadyTime VirtualClock::now() const {
  std::lock_guard lock(mutex_);
  return steady_;
}

SystemTime VirtualClock::system_now() const {
  std::lock_guard lock(mutex_);
  return system_;
}

void VirtualClock::advance_to(SteadyTime t) {
  std::lock_guard lock(mutex_);
  if (t <= steady_) return;
  // Must come before steady_ changes, as the step is measured from its old value: moving from 24 h
  // to 25 h adds one hour.
  system_ += t - steady_;
  steady_ = t;
}

}  // namespace tolvi::rt
