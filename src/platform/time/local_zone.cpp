/*
 * Answers which zone is in force, from a fixed zone or by calling a reader at each use. An empty
 * `read` marks the fixed case. Copies share one `Source`, and with it the flag that limits failure
 * notices.
 */
#include "platform/time/local_zone.hpp"

#include <atomic>
#include <utility>

namespace tolvi::time {

struct LocalZone::Source {
  Read read;  // none: pinned
  Unknown unknown;
  Zone pinned;
  std::atomic<bool> failing = false;
};

LocalZone LocalZone::pinned(Zone zone) {
  auto source = std::make_shared<Source>();
  source->pinned = zone;
  return LocalZone(std::move(source));
}

LocalZone LocalZone::reading(Read read, Unknown unknown) {
  auto source = std::make_shared<Source>();
  source->read = std::move(read);
  source->unknown = std::move(unknown);
  return LocalZone(std::move(source));
}

Zone LocalZone::now() const {
  if (!source_->read) return source_->pinned;
  auto zone = source_->read();
  if (zone) {
    // Arms the notice again: fail, fail, success, fail calls `unknown` twice.
    source_->failing.store(false);
    return *zone;
  }
  // Each use while the zone stays unreadable would say the same again.
  if (!source_->failing.exchange(true) && source_->unknown) source_->unknown(zone.error());
  return Zone{};
}

}  // namespace tolvi::time
