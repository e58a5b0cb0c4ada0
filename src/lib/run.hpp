#pragma once
// The process entry's one call.
#include <functional>
#include <memory>
#include <vector>

#include "context/app_context.hpp"
#include "platform/shell/app.hpp"
#include "platform/updater/updater.hpp"

namespace tolvi::lib {

// Builds the application context on a thread of its own, builds the shell on the desktop backend
// with its plug-ins in order, installs the hooks and runs the event loop on this thread. Returns
// the exit code the program ends with: 0 from the tray's quit item, 101 after a panic on the main
// thread or in the setup step, 1 when the shell cannot be built. Given only `--version`, it prints
// "tolvi <version>" and returns 0 without starting anything.
//
// `added` are initialised after the program's own plug-ins, so a second launch has been handed
// over before they start. `adjust`, when given, changes the built context and the updater's
// options before the shell is built from them. The program passes neither; a build that carries
// more (the system test's control channel, its own version and update server) passes its own.
struct RunOptions {
  std::vector<std::unique_ptr<shell::Plugin>> added;
  std::function<void(context::AppContext&, updater::UpdaterOptions&)> adjust;
};
int run(RunOptions options = {});

}  // namespace tolvi::lib
