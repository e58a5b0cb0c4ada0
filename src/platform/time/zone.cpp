/*
 * Looks up zones in the date library's database and converts between UTC and local time. Library
 * exceptions from finding a zone become error values in `find_zone`; a null `zone_` means UTC and
 * skips the database. `LocalTimes` builds on `period_at` and searches again only when an instant
 * leaves the period it holds.
 */
#include "platform/time/zone.hpp"

#include <cstdlib>
#include <exception>

#include <date/tz.h>

namespace tolvi::time {
namespace {

using std::chrono::seconds;
using std::chrono::sys_seconds;

// The database reports failures as exceptions; they stop here.
template <class Find>
std::expected<const date::time_zone*, std::string> find_zone(Find find) {
  try {
    return find();
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace

std::expected<Zone, std::string> Zone::named(std::string_view name) {
  auto zone = find_zone([name] { return date::locate_zone(name); });
  if (!zone) return std::unexpected(std::move(zone.error()));
  return Zone(*zone);
}

std::expected<Zone, std::string> Zone::current() {
  // TZ may also hold a rule of its own ("CET-1CEST") or a file path, which the database cannot
  // name; those fall back to the system's zone.
  if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
    std::string_view name = tz;
    // TZ may carry a leading colon, as in ":Europe/Berlin"; the database knows the name without
    // it.
    if (name.front() == ':') name.remove_prefix(1);
    if (auto zone = named(name)) return zone;
  }
  auto zone = find_zone([] { return date::current_zone(); });
  if (!zone) return std::unexpected(std::move(zone.error()));
  return Zone(*zone);
}

std::string_view Zone::name() const { return zone_ == nullptr ? std::string_view("UTC") : zone_->name(); }

Zone::Period Zone::period_at(sys_seconds t) const {
  // One period covers all of time, so `LocalTimes` keeps it after its first search.
  if (zone_ == nullptr) return {sys_seconds::min(), sys_seconds::max(), seconds{0}};
  const date::sys_info info = zone_->get_info(t);
  return {info.begin, info.end, info.offset};
}

sys_seconds Zone::start_of_day(std::chrono::local_days day) const {
  const date::local_seconds midnight{std::chrono::local_seconds(day).time_since_epoch()};
  if (zone_ == nullptr) return sys_seconds(midnight.time_since_epoch());
  const date::local_info info = zone_->get_info(midnight);
  const auto since_epoch = midnight.time_since_epoch();
  switch (info.result) {
    case date::local_info::unique:
    // `first` is the offset before the change. If clocks go from 01:00 at +2 back to 00:00 at +1,
    // midnight falls at 22:00 and 23:00 UTC, and `first` gives 22:00.
    case date::local_info::ambiguous: return sys_seconds(since_epoch - info.first.offset);
    // Midnight was skipped: `second` starts at the instant of the jump.
    case date::local_info::nonexistent: return info.second.begin;
  }
  return sys_seconds(since_epoch - info.first.offset);
}

std::chrono::local_seconds LocalTimes::to_local(sys_seconds t) {
  // The end is exclusive. `last_` starts out inverted, begin at the maximum and end at the
  // minimum, so the first call always searches.
  if (t < last_.begin || t >= last_.end) last_ = zone_->period_at(t);
  return std::chrono::local_seconds((t + last_.offset).time_since_epoch());
}

}  // namespace tolvi::time
