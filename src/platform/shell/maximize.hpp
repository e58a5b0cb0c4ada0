#pragma once
// Where a window goes when it is maximized. A window manager maximizes a window only as far as the
// window's largest size allows, and some (xfwm4) refuse a window whose largest size is below the
// work area altogether; such a window is maximized by the backend itself, to the frame below.
#include "platform/shell/window_definition.hpp"

namespace tolvi::shell {

// A rectangle of the desktop in logical pixels.
struct Frame {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Frame&) const = default;
};

// Whether the window's size limits let it cover the whole work area, as the window manager's own
// maximize does.
bool can_cover(const Frame& work_area, const WindowDefinition& window);

// The work area as far as the window's limits allow in each dimension, centred in it. A window
// whose smallest size is larger than the work area keeps its top-left corner (its drag strip) in
// the work area.
Frame maximized_frame(const Frame& work_area, const WindowDefinition& window);

}  // namespace tolvi::shell
