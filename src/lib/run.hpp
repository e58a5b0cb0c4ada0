#pragma once
// The process entry's one call.
#include <memory>
#include <vector>

#include "platform/shell/app.hpp"

namespace tolvi::lib {

// Builds the application context on a thread of its own, builds the shell on the desktop backend
// with its plug-ins in order, installs the hooks and runs the event loop on this thread. Returns
// the exit code the program ends with: 0 from the tray's quit item, 101 after a panic on the main
// thread or in the setup step, 1 when the shell cannot be built.
//
// `added` are initialised after the program's own plug-ins, so a second launch has been handed
// over before they start. The program passes none; a build that carries more (the system test's
// control channel) passes its own.
int run(std::vector<std::unique_ptr<shell::Plugin>> added = {});

}  // namespace tolvi::lib
