#pragma once
// The start-up, setup and command-table lines, written by every file of the module under one target.
#include "platform/log/log.hpp"

namespace tolvi::lib {

inline const log::Target log_lib{"tolvi_lib"};

}  // namespace tolvi::lib
