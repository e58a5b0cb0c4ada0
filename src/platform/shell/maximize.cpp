/*
 * Works out how far a window's size limits let it fill the work area. Width and height are treated
 * separately, with a missing limit replaced by a bound that never restricts.
 */
#include "platform/shell/maximize.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace tolvi::shell {
namespace {

int limit_or(const std::optional<double>& limit, int otherwise) {
  return limit ? static_cast<int>(std::lround(*limit)) : otherwise;
}

// The smallest size is applied last, so it wins over the available space: 700 available with a
// minimum of 800 gives 800.
int fitted(int available, const std::optional<double>& smallest, const std::optional<double>& largest) {
  return std::max(limit_or(smallest, 0), std::min(available, limit_or(largest, std::numeric_limits<int>::max())));
}

}  // namespace

bool can_cover(const Frame& work_area, const WindowDefinition& window) {
  return limit_or(window.max_width, std::numeric_limits<int>::max()) >= work_area.width &&
         limit_or(window.max_height, std::numeric_limits<int>::max()) >= work_area.height;
}

Frame maximized_frame(const Frame& work_area, const WindowDefinition& window) {
  const int width = fitted(work_area.width, window.min_width, window.max_width);
  const int height = fitted(work_area.height, window.min_height, window.max_height);
  // A width of 1000 in 1920 shifts x by 460; a width of 2000 would give -40, which is held at 0.
  return Frame{work_area.x + std::max(0, (work_area.width - width) / 2),
               work_area.y + std::max(0, (work_area.height - height) / 2), width, height};
}

}  // namespace tolvi::shell
