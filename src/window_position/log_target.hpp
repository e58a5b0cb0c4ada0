#pragma once
// The window placement and position memory lines, written by every file of the module under one target.
#include "platform/log/log.hpp"

namespace tolvi::window_position {

inline const log::Target log_position{"tolvi_lib::window_position"};

}  // namespace tolvi::window_position
