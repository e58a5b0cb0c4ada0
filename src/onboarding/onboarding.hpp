#pragma once
// First-run onboarding: the settings page runs it; the native side brings the settings window to
// the front, keeps it above other windows until the page emits "onboarding:completed", then lets
// it behave normally again. While it runs, hiding the window (a close request) releases
// always-on-top, so an abandoned onboarding does not keep a hidden window above everything, and
// showing the window again sets it again. Log target: `tolvi_lib::onboarding`.
#include "platform/shell/app.hpp"

namespace tolvi::onboarding {

// Main thread (the setup step), when onboarding is due. Listens to "onboarding:completed" for the
// life of the program and starts the onboarding's task on the runtime without waiting for it. Never
// fails. The task, 1.3 s after it starts, shows the settings window on top, focusable and focused
// (posted to the main thread; the first failing step ends that sequence), then waits for the
// completion and releases always-on-top. A completion heard before the wait ends it at once. It does
// nothing when there is no settings window.
void setup_onboarding(shell::App& app);

// Main thread, from the window-event hook after the close handling: a close request that hid the
// settings window releases its always-on-top while the onboarding keeps it there.
void release_on_top_when_hidden(shell::App& app, const shell::Window& window, const shell::WindowEvent& event);

// Main thread, after the settings window was shown on request (the tray): back on top while the
// onboarding runs; nothing otherwise.
void settings_window_shown(shell::App& app);

}  // namespace tolvi::onboarding
