#pragma once
// The external shortcuts' lines, written by every file of the module under one target.
#include "platform/log/log.hpp"

namespace tolvi::shortcuts {

inline const log::Target log_shortcuts{"tolvi_lib::shortcuts"};

}  // namespace tolvi::shortcuts
