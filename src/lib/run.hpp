#pragma once
// The process entry's one call.

namespace tolvi::lib {

// Builds the application context on a thread of its own, builds the shell on the desktop backend
// with its plug-ins in order, installs the hooks and runs the event loop on this thread. Returns
// the exit code the program ends with: 0 from the tray's quit item, 101 after a panic on the main
// thread or in the setup step, 1 when the shell cannot be built.
int run();

}  // namespace tolvi::lib
