#pragma once
// The reminder engine's lines, written by every file of the module under one target.
#include "platform/log/log.hpp"

namespace tolvi::scheduler {

inline const log::Target log_scheduler{"tolvi_lib::scheduler"};

}  // namespace tolvi::scheduler
