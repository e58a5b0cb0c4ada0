// Windows: made from their definitions, and what their signals tell the shell.
#include <algorithm>
#include <cmath>

#include "platform/log/log.hpp"
#include "platform/shell/gtk/gtk_backend.hpp"
#include "platform/shell/gtk/layer.hpp"
#include "platform/shell/gtk/log_target.hpp"
#include "platform/shell/gtk/main_loop.hpp"

namespace tolvi::shell::gtk {
namespace {

int logical(double pixels) { return static_cast<int>(std::lround(pixels)); }

void apply_limits(GtkWindow* window, const WindowDefinition& d) {
  GdkGeometry geometry{};
  int hints = 0;
  if (d.min_width || d.min_height) {
    geometry.min_width = d.min_width ? logical(*d.min_width) : 0;
    geometry.min_height = d.min_height ? logical(*d.min_height) : 0;
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (d.max_width || d.max_height) {
    geometry.max_width = d.max_width ? logical(*d.max_width) : G_MAXINT16;
    geometry.max_height = d.max_height ? logical(*d.max_height) : G_MAXINT16;
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints) gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
}

GdkWindowTypeHint type_hint(WindowType type) {
  switch (type) {
    case WindowType::Normal: return GDK_WINDOW_TYPE_HINT_NORMAL;
    case WindowType::Utility: return GDK_WINDOW_TYPE_HINT_UTILITY;
    case WindowType::Dialog: return GDK_WINDOW_TYPE_HINT_DIALOG;
    case WindowType::Notification: return GDK_WINDOW_TYPE_HINT_NOTIFICATION;
  }
  return GDK_WINDOW_TYPE_HINT_NORMAL;
}

// The disc inscribed in the window, as rows of pixels.
cairo_region_t* disc(int width, int height) {
  cairo_region_t* region = cairo_region_create();
  const double r = std::min(width, height) / 2.0;
  const double cx = width / 2.0, cy = height / 2.0;
  for (int y = 0; y < height; ++y) {
    const double dy = y + 0.5 - cy;
    if (std::abs(dy) >= r) continue;
    const double half = std::sqrt(r * r - dy * dy);
    const int left = static_cast<int>(std::lround(cx - half));
    const int right = static_cast<int>(std::lround(cx + half));
    if (right <= left) continue;
    const cairo_rectangle_int_t row{left, y, right - left, 1};
    cairo_region_union_rectangle(region, &row);
  }
  return region;
}

void on_composited_changed(GdkScreen*, gpointer data) {
  run_guarded([&] { fit_shape(*static_cast<NativeWindow*>(data)); });
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto& w = *static_cast<NativeWindow*>(data);
  bool keep = false;
  run_guarded([&] {
    WindowEvent request = window_event::CloseRequested{};
    w.backend->app().dispatch_window_event(w.label(), request);
    keep = std::get<window_event::CloseRequested>(request).prevented;
  });
  return keep ? TRUE : FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto& w = *static_cast<NativeWindow*>(data);
  run_guarded([&] { w.backend->forget(w); });
}

gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  auto& w = *static_cast<NativeWindow*>(data);
  run_guarded([&] { w.backend->report_geometry(w); });
  return FALSE;
}

gboolean on_focus(GtkWidget*, GdkEventFocus* event, gpointer data) {
  auto& w = *static_cast<NativeWindow*>(data);
  run_guarded([&] {
    WindowEvent focused = window_event::Focused{event->in != 0};
    w.backend->app().dispatch_window_event(w.label(), focused);
  });
  return FALSE;
}

// Window managers that place a window again as it maps (xfwm4, KWin, Mutter) may put one that was
// hidden while full screen back at the full-screen place, whatever the position asked before the
// map: asked again once it is mapped.
gboolean on_map(GtkWidget*, GdkEvent*, gpointer data) {
  auto& w = *static_cast<NativeWindow*>(data);
  if (w.place && !w.layered && !is_fullscreen(w)) gtk_window_move(w.gtk_window(), w.place->x, w.place->y);
  return FALSE;
}

gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  if (!(event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN)) return FALSE;
  auto& w = *static_cast<NativeWindow*>(data);
  // Also when the window manager switched full screen on its own (a key of its own, say).
  run_guarded([&] {
    if (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN)
      release_size(w);
    else
      hold_size(w);
  });
  return FALSE;
}

gboolean on_property(GtkWidget* window, GdkEventProperty* event, gpointer data) {
  auto& w = *static_cast<NativeWindow*>(data);
  if (compat::changes_wm_state(window, event)) run_guarded([&] { w.backend->wm_state_changed(w); });
  return FALSE;
}

gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto& w = *static_cast<NativeWindow*>(data);
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
    w.last_press = Press{event->x_root, event->y_root, event->x, event->y, event->time, event->button};
    w.pressed = true;
  }
  // A click gives a focusable layer surface the keys, as it would give them a window.
  if (w.layered && w.focusable) layer::set_takes_keys(w.gtk_window(), true);
  return FALSE;  // the page still gets the press
}

gboolean on_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto& w = *static_cast<NativeWindow*>(data);
  if (event->button == GDK_BUTTON_PRIMARY) {
    w.pressed = false;
    w.drag_from.reset();
  }
  return FALSE;
}

// A layer surface's own drag. While a button is held on a surface, the compositor (sway) goes on
// reporting the pointer as if the surface had stayed where the press found it, so the pointer's
// way from the press is what the surface moves by.
gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer data) {
  auto& w = *static_cast<NativeWindow*>(data);
  if (!w.drag_from || !w.last_press) return FALSE;
  if (!(event->state & GDK_BUTTON1_MASK)) {  // let go where we did not hear it (the window hid)
    w.drag_from.reset();
    w.pressed = false;
    return FALSE;
  }
  run_guarded([&] {
    const GdkPoint to{w.drag_from->x + logical(event->x - w.last_press->x),
                      w.drag_from->y + logical(event->y - w.last_press->y)};
    if (w.place && w.place->x == to.x && w.place->y == to.y) return;
    w.place = to;
    layer::move_to(w.gtk_window(), to);
    w.backend->report_geometry(w);
  });
  return FALSE;
}

}  // namespace

void fit_shape(NativeWindow& w) {
  if (!w.definition.round || w.destroyed) return;
  GtkWidget* window = w.window.get();
  if (gdk_screen_is_composited(gtk_widget_get_screen(window))) {
    gtk_widget_shape_combine_region(window, nullptr);
    return;
  }
  cairo_region_t* region = disc(logical(w.definition.width), logical(w.definition.height));
  gtk_widget_shape_combine_region(window, region);
  cairo_region_destroy(region);
}

void release_size(NativeWindow& w) {
  GtkWindow* window = w.gtk_window();
  gtk_window_set_geometry_hints(window, nullptr, nullptr, static_cast<GdkWindowHints>(0));
  gtk_widget_set_size_request(w.window.get(), -1, -1);
  gtk_window_set_resizable(window, TRUE);
}

void hold_size(NativeWindow& w) {
  const WindowDefinition& d = w.definition;
  GtkWindow* window = w.gtk_window();
  apply_limits(window, d);
  gtk_window_set_resizable(window, d.resizable);
  if (d.resizable) return;  // the window manager gives back the size it had
  compat::set_size(window, logical(d.width), logical(d.height), false);
  gtk_window_resize(window, logical(d.width), logical(d.height));
}

NativeWindow::~NativeWindow() {
  if (screen) g_signal_handlers_disconnect_matched(screen, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
  for (GObject* object : {G_OBJECT(window.get()), G_OBJECT(view.get()), G_OBJECT(content.get())})
    if (object) g_signal_handlers_disconnect_matched(object, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
  if (!destroyed && window) gtk_widget_destroy(window.get());
}

Result<> GtkBackend::create_window(const WindowDefinition& d) {
  if (find(d.label)) return fail("a window labelled " + d.label + " already exists");
  auto w = std::make_unique<NativeWindow>();
  w->backend = this;
  w->serial = next_serial_++;
  w->definition = d;
  w->focusable = d.focusable;
  w->window = Ref<GtkWidget>::retain(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  GtkWindow* window = w->gtk_window();
  // Kept above others and never focused as it shows: what the compositor grants a layer surface.
  w->layered = layer_windows_ && d.always_on_top && !(d.focusable && d.focus);
  if (w->layered) layer::make_layer_window(window, app_->context().identifier + "." + d.label);

  gtk_window_set_title(window, d.title.c_str());
  compat::set_size(window, logical(d.width), logical(d.height), d.resizable);
  apply_limits(window, d);
  gtk_window_set_resizable(window, d.resizable);
  gtk_window_set_decorated(window, d.decorations);
  gtk_window_set_deletable(window, d.closable);
  gtk_window_set_keep_above(window, d.always_on_top);
  gtk_window_set_accept_focus(window, d.focusable);
  gtk_window_set_focus_on_map(window, d.focusable && d.focus);
  gtk_window_set_skip_taskbar_hint(window, d.skip_taskbar);
  gtk_window_set_skip_pager_hint(window, d.skip_taskbar);
  gtk_window_set_type_hint(window, type_hint(d.type));
  if (d.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (d.fullscreen) {
    release_size(*w);
    gtk_window_fullscreen(window);
  }
  // WM_STATE's changes: the window manager's withdrawal of a hidden window (gtk_backend.cpp).
  gtk_widget_add_events(w->window.get(), GDK_PROPERTY_CHANGE_MASK);

  if (auto added = add_web_view(*w); !added) {
    gtk_widget_destroy(w->window.get());
    w->destroyed = true;
    return added;
  }
  connect_window_signals(*w);
  // Realised now, so a window's monitor, size and position can be asked before it is shown.
  gtk_widget_realize(w->window.get());
  fit_shape(*w);
  remember_geometry(*w);
  if (d.visible) gtk_widget_show(w->window.get());

  windows_.erase(d.label);  // a record of an earlier window of this label, already gone
  windows_.emplace(d.label, std::move(w));
  return {};
}

void connect_view_signals(NativeWindow& w) {
  g_signal_connect(w.view.get(), "button-press-event", G_CALLBACK(on_press), &w);
  g_signal_connect(w.view.get(), "button-release-event", G_CALLBACK(on_release), &w);
  if (w.layered) g_signal_connect(w.view.get(), "motion-notify-event", G_CALLBACK(on_motion), &w);
}

void GtkBackend::connect_window_signals(NativeWindow& w) {
  GtkWidget* window = w.window.get();
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), &w);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), &w);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), &w);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_state), &w);
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), &w);
  g_signal_connect(window, "property-notify-event", G_CALLBACK(on_property), &w);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus), &w);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus), &w);
  if (w.definition.round) {
    w.screen = gtk_widget_get_screen(window);
    g_signal_connect(w.screen, "composited-changed", G_CALLBACK(on_composited_changed), &w);
  }
}

void GtkBackend::forget(NativeWindow& w) {
  w.destroyed = true;
  log_shell.debug("window {} closed", w.label());
  // Not now: GTK is still inside the window's destruction and may call its other handlers.
  post_idle([this, label = w.label(), serial = w.serial] {
    auto found = windows_.find(label);
    if (found != windows_.end() && found->second->serial == serial) windows_.erase(found);
  });
}

}  // namespace tolvi::shell::gtk
