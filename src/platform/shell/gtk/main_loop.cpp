/*
 * Wraps each closure in a heap object that a one-shot GLib source owns, and runs it behind a guard
 * that turns an escaping exception into a reported exit.
 */
#include "platform/shell/gtk/main_loop.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/log/log.hpp"
#include "platform/panic/panic.hpp"

namespace tolvi::shell::gtk {
namespace {

using Work = std::function<void()>;

gboolean run_once(gpointer data) {
  run_guarded(*static_cast<Work*>(data));
  // Removing the source makes GLib call `free_work`, so the closure must not be deleted here.
  return G_SOURCE_REMOVE;
}

void free_work(gpointer data) { delete static_cast<Work*>(data); }

}  // namespace

void post_idle(std::function<void()> work, int priority) {
  auto owned = std::make_unique<Work>(std::move(work));
  g_idle_add_full(priority, run_once, owned.release(), free_work);
}

void post_after(std::chrono::milliseconds delay, std::function<void()> work) {
  auto owned = std::make_unique<Work>(std::move(work));
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), run_once, owned.release(), free_work);
}

void run_guarded(const std::function<void()>& work) noexcept {
  try {
    work();
  } catch (...) {
    report_panic(std::current_exception());
    log::flush();
    std::fflush(nullptr);
    // Skips destructors and exit handlers, and stdio's own flush with them, hence the flushes
    // above.
    std::_Exit(panic_exit_code);
  }
}

}  // namespace tolvi::shell::gtk
