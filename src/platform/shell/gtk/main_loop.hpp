#pragma once
// Handing work to the GLib main loop, and running work at a C callback boundary.
#include <chrono>
#include <functional>

#include <glib.h>

namespace tolvi::shell::gtk {

// Runs `work` once on the main loop after the work posted before it. GLib gets the closure and its
// deleter together, so the closure is freed whether it ran or the loop ended first. Any thread.
void post_idle(std::function<void()> work, int priority = G_PRIORITY_DEFAULT);

// Runs `work` once on the main loop when `delay` has passed (a GLib timer, no thread waits for it).
// Any thread.
void post_after(std::chrono::milliseconds delay, std::function<void()> work);

// Runs `work`; nothing may unwind into GTK's C frames, so a panic is reported and ends the program
// with the panic exit code.
void run_guarded(const std::function<void()>& work) noexcept;

}  // namespace tolvi::shell::gtk
