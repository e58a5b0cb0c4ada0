// Maximize as a user expects it: the window fills the work area as far as its largest size allows,
// and a second press gives it back its earlier size and place.
#include "platform/shell/maximize.hpp"

#include <optional>

#include "platform/shell/gtk/gtk_backend.hpp"

namespace tolvi::shell::gtk {
namespace {

// The work area of the monitor the window is on; none when GDK knows of no monitor there.
std::optional<Frame> work_area(GtkWidget* window, GdkWindow* native) {
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gtk_widget_get_display(window), native);
  if (!monitor) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return Frame{area.x, area.y, area.width, area.height};
}

// Moves and sizes the window in one request. GTK sends a move of a shown window at once and its
// new size a moment later, and a window manager keeps the moved window in the work area at its old
// size: a large window moved down would stay where it was.
void place(NativeWindow& w, const GdkRectangle& to) {
  gtk_window_resize(w.gtk_window(), to.width, to.height);
  gdk_window_move_resize(gtk_widget_get_window(w.window.get()), to.x, to.y, to.width, to.height);
}

}  // namespace

void toggle_maximize(NativeWindow& w) {
  GtkWindow* window = w.gtk_window();
  if (w.unmaximized) {
    const GdkRectangle back = *w.unmaximized;
    w.unmaximized.reset();
    place(w, back);
    return;
  }
  if (gtk_window_is_maximized(window)) {
    gtk_window_unmaximize(window);
    return;
  }
  GdkWindow* native = gtk_widget_get_window(w.window.get());
  const auto area =
      native && !w.layered && compat::places_windows(w.window.get()) ? work_area(w.window.get(), native) : std::nullopt;
  // The window manager's maximize where it can cover the work area; xfwm4 refuses a window whose
  // largest size is below it, and others would leave such a window in a corner of it.
  if (!area || can_cover(*area, w.definition)) {
    gtk_window_maximize(window);
    return;
  }
  GdkRectangle outer{};
  gdk_window_get_frame_extents(native, &outer);
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  w.unmaximized = GdkRectangle{outer.x, outer.y, width, height};
  // Moves place the frame, sizes are the window's own: the frame is what fills the work area.
  const Frame to = maximized_frame(*area, w.definition);
  place(w, GdkRectangle{to.x, to.y, to.width - (outer.width - width), to.height - (outer.height - height)});
}

}  // namespace tolvi::shell::gtk
