#pragma once
// The local time zone: the one seam through which UTC instants become the user's wall-clock dates
// and times of day. Its rules come from the system's zone database (tzdata) through the date/tz
// library. Start-up registers the machine's zone as shared state; tests register a named zone, with
// its real transitions, before start-up does. "Now" is not read here: it comes from the runtime's
// clock, so local time is virtual in tests too.
//
// Thread safety: a Zone is an immutable value; copies share the database's read-only zone.
#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace date {
class time_zone;
}

namespace tolvi::time {

class Zone {
 public:
  // UTC, without transitions.
  Zone() = default;
  // A zone of the database by its name ("Europe/Berlin"); the error names what was not found.
  static std::expected<Zone, std::string> named(std::string_view name);
  // The machine's zone: the one TZ names when it names a zone of the database, else the system's
  // (/etc/localtime).
  static std::expected<Zone, std::string> current();

  std::string_view name() const;

  // The stretch of time around `t` over which one UTC offset holds, [begin, end).
  struct Period {
    std::chrono::sys_seconds begin;
    std::chrono::sys_seconds end;
    std::chrono::seconds offset;
  };
  Period period_at(std::chrono::sys_seconds t) const;
  std::chrono::seconds offset_at(std::chrono::sys_seconds t) const { return period_at(t).offset; }
  std::chrono::local_seconds to_local(std::chrono::sys_seconds t) const {
    return std::chrono::local_seconds((t + offset_at(t)).time_since_epoch());
  }

  // The instant at which local day `day` begins: its 00:00, the earlier of the two when clocks were
  // set back across midnight. Where clocks jump over midnight, the day begins at the jump, however
  // far it goes.
  std::chrono::sys_seconds start_of_day(std::chrono::local_days day) const;

 private:
  explicit Zone(const date::time_zone* zone) : zone_(zone) {}
  const date::time_zone* zone_ = nullptr;  // none: UTC
};

// Turns many instants into local time, keeping the offset period found last: instants near each
// other (a day's or a year's sessions) then cost one search of the zone's rules per period
// instead of one each. One per computation; not for use by two threads at once.
class LocalTimes {
 public:
  // Keeps a reference: `zone` must outlive it.
  explicit LocalTimes(const Zone& zone) : zone_(&zone) {}
  explicit LocalTimes(const Zone&&) = delete;

  std::chrono::local_seconds to_local(std::chrono::sys_seconds t);
  std::chrono::local_days local_day(std::chrono::sys_seconds t) {
    return std::chrono::floor<std::chrono::days>(to_local(t));
  }

 private:
  const Zone* zone_;
  Zone::Period last_{std::chrono::sys_seconds::max(), std::chrono::sys_seconds::min(), std::chrono::seconds{0}};
};

}  // namespace tolvi::time
