#pragma once
// The program's spine: `run` builds the shell and hands the main thread to its event loop; the
// shell calls `setup` once when the loop starts, after the four windows exist (hidden) and before
// anything else is handled.
#include <expected>
#include <string>
#include <vector>

#include "platform/shell/app.hpp"
#include "window_position/window_position.hpp"

namespace tolvi::lib {

// What `run` installs before the shell is built, apart from its plug-ins: the empty queued
// pattern, the setup hook (with one copy of the tracker), the command dispatcher and the
// window-event hook (with the other copy).
void install_hooks(shell::App& app, const window_position::PositionTracker& tracker);

// The setup hook, in this order: the panic hook, the start line, the data directory, the
// database, the scheduler state, the settings (loaded, applied, registered), the local time zone,
// the repositories, the windows and the tray, the reminder engine, and onboarding when it is due. A failure that leaves
// no way on panics (the shell then stops the program); window placement and the tray return their
// error instead.
std::expected<void, std::string> setup(shell::App& app, const window_position::PositionTracker& tracker);

// A later launch of the program, handed over by the single-instance guard (main thread): its
// links are acted on; a launch without one opens the settings window while the desktop has no
// tray to reach the program by, and does nothing otherwise.
void on_second_launch(shell::App& app, const std::vector<std::string>& args);

}  // namespace tolvi::lib
