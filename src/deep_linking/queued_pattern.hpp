#pragma once
// The breathing pattern a start-breathing link left for the breathing-prompt page: kept until the
// page takes it, replaced by a newer link's pattern. Shared state, behind a blocking mutex.
#include <optional>
#include <utility>

#include "platform/sync/mutex.hpp"
#include "settings/pattern.hpp"

namespace tolvi::deep_linking {

struct QueuedPattern {
  std::optional<settings::BreathingPatternConfig> pattern;
};

// Takes the queued pattern out, leaving the queue empty.
inline std::optional<settings::BreathingPatternConfig> take_queued_deep_link(Mutex<QueuedPattern>& queue) {
  return std::exchange(queue.lock()->pattern, std::nullopt);
}

}  // namespace tolvi::deep_linking
