/*
 * A table of work areas and window limits is run through maximized_frame, which gives the frame a
 * maximized window takes, and can_cover, which tells whether that frame fills the whole area.
 */
#include <gtest/gtest.h>

#include "platform/shell/maximize.hpp"

namespace tolvi::shell {
namespace {

// The limits of the settings window, and of the prompt (its width held, its height free).
WindowDefinition settings_limits() {
  return {.min_width = 800, .min_height = 760, .max_width = 1490, .max_height = 1490};
}
WindowDefinition width_held() { return {.min_width = 480, .max_width = 480}; }

TEST(MaximizedFrame, FillsTheWorkAreaAsFarAsTheLimitsAllowCentredInIt) {
  const WindowDefinition settings = settings_limits();
  // Worked through: 1920 - 1490 leaves 430, so x is 215; with 1921 the spare 431 halves to 215 and
  // the odd pixel stays on the right. An area 738 high is under the minimum of 760, so the frame
  // keeps its top at 30 and reaches 22 past the bottom.
  const struct {
    const char* name;
    WindowDefinition window;
    Frame work_area;
    Frame expected;
    // True when neither largest size stops the frame short of the area; overhanging it counts as
    // covering.
    bool window_manager_covers;
  } cases[] = {
      {"wider than its largest width, under a top panel", settings, {0, 30, 1920, 1050}, {215, 30, 1490, 1050}, false},
      {"larger than its largest size both ways", settings, {0, 0, 3840, 2160}, {1175, 335, 1490, 1490}, false},
      {"on a monitor left of the first", settings, {-1920, 0, 1920, 1080}, {-1705, 0, 1490, 1080}, false},
      {"an odd pixel left over goes right", settings, {0, 0, 1921, 1080}, {215, 0, 1490, 1080}, false},
      {"exactly its largest size", settings, {0, 0, 1490, 1490}, {0, 0, 1490, 1490}, true},
      {"below its smallest height, its top in the area", settings, {0, 30, 1366, 738}, {0, 30, 1366, 760}, true},
      {"below its smallest width, its left in the area", settings, {100, 0, 700, 900}, {100, 0, 800, 900}, true},
      {"no limits", {}, {0, 27, 1920, 1053}, {0, 27, 1920, 1053}, true},
      {"one dimension held", width_held(), {0, 0, 1920, 1080}, {720, 0, 480, 1080}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(maximized_frame(c.work_area, c.window), c.expected) << c.name;
    EXPECT_EQ(can_cover(c.work_area, c.window), c.window_manager_covers) << c.name;
  }
}

}  // namespace
}  // namespace tolvi::shell
