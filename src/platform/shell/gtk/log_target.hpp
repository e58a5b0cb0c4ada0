#pragma once
// The desktop backend's window and web-view lines, written by every file of the module under one target.
#include "platform/log/log.hpp"

namespace tolvi::shell::gtk {

inline const log::Target log_shell{"tolvi_lib"};

}  // namespace tolvi::shell::gtk
