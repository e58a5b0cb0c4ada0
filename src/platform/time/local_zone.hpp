#pragma once
// Where the local zone comes from while the program runs. The machine's is read again at each use,
// so that when the desktop moves the zone (the traveller's clock, /etc/localtime pointed at
// another zone) "today", day keys, streaks and the reminders' active hours follow at once, without
// a restart; TZ, when it names a zone, still decides (Zone::current). Tests pin one zone instead.
// Start-up registers one as shared state.
//
// Thread safety: copies share one source; `now` may be called from any thread.
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "platform/time/zone.hpp"

namespace tolvi::time {

class LocalZone {
 public:
  using Read = std::function<std::expected<Zone, std::string>()>;
  // Told why the zone could not be read, once each time reading starts to fail; UTC stands in.
  using Unknown = std::function<void(const std::string& reason)>;

  static LocalZone machine(Unknown unknown) { return reading(Zone::current, std::move(unknown)); }
  static LocalZone pinned(Zone zone);
  // `machine` with a reader of its own (tests).
  static LocalZone reading(Read read, Unknown unknown);

  // The zone in force now. A computation that turns many instants into local time takes it once,
  // so that all of them agree.
  Zone now() const;

 private:
  struct Source;
  explicit LocalZone(std::shared_ptr<Source> source) : source_(std::move(source)) {}
  std::shared_ptr<Source> source_;
};

}  // namespace tolvi::time
