/*
 * Finds out whether the session suits layer-shell windows, then sets such windows up, places them
 * and reports where they are. The session check uses a short-lived Wayland connection of its own
 * and no GTK call, so it can run first. Callers give and get desktop coordinates, while the
 * surface holds only a monitor and its left and top margins. Moving a window and reading its place
 * therefore convert through the same monitor rectangle.
 */
#include "platform/shell/gtk/layer.hpp"

#include <gtk-layer-shell.h>
#include <wayland-client.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace tolvi::shell::gtk::layer {
namespace {

struct Globals {
  bool layer_shell = false;
  bool plasma = false;  // KWin, which offers the layer shell too
};

// Runs during the roundtrip in `globals`, once for each global the compositor announces; `data`
// points to that function's local result.
void on_global(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
  auto& found = *static_cast<Globals*>(data);
  const std::string_view name(interface);
  if (name == "zwlr_layer_shell_v1") found.layer_shell = true;
  if (name == "org_kde_plasma_shell") found.plasma = true;
}

void on_global_remove(void*, wl_registry*, uint32_t) {}

constexpr wl_registry_listener registry_listener{on_global, on_global_remove};

struct DisplayClose {
  void operator()(wl_display* d) const { wl_display_disconnect(d); }
};
struct RegistryDestroy {
  void operator()(wl_registry* r) const { wl_registry_destroy(r); }
};

// Compares whole entries of a colon-separated list, case included: in "ubuntu:GNOME" the second
// entry matches "GNOME", while "GNOME-Classic" does not. A null list has no entries.
bool names_desktop(const char* list, std::string_view desktop) {
  std::string_view rest(list ? list : "");
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    if (rest.substr(0, colon) == desktop) return true;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return false;
}

Globals globals() {
  Globals found;
  // A socket handed over in WAYLAND_SOCKET can be connected to once only: it is GTK's.
  if (std::getenv("WAYLAND_SOCKET") || !std::getenv("WAYLAND_DISPLAY")) return found;
  std::unique_ptr<wl_display, DisplayClose> display(wl_display_connect(nullptr));
  if (!display) return found;
  // Declared after the display so that it is destroyed first: a proxy must not outlive its
  // connection.
  std::unique_ptr<wl_registry, RegistryDestroy> registry(wl_display_get_registry(display.get()));
  if (!registry) return found;
  wl_registry_add_listener(registry.get(), &registry_listener, &found);
  // The registry's announcements arrive before the roundtrip's own reply, so `found` is complete
  // on return. On failure a partly filled result is dropped.
  if (wl_display_roundtrip(display.get()) < 0) return Globals{};
  return found;
}

// The monitor set on the surface comes first, then the one showing the window, then the display's
// first; null only when none of these exists.
GdkMonitor* monitor_of(GtkWindow* window) {
  if (GdkMonitor* chosen = gtk_layer_get_monitor(window)) return chosen;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window)))
    if (GdkMonitor* shown = gdk_display_get_monitor_at_window(display, native)) return shown;
  return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
}

// Without a monitor the rectangle is all zeros, so margins and desktop coordinates are then the
// same numbers.
GdkRectangle area_of(GdkMonitor* monitor) {
  GdkRectangle area{};
  if (monitor) gdk_monitor_get_geometry(monitor, &area);
  return area;
}

}  // namespace

bool suits_session() {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  if (names_desktop(desktop, "GNOME") || names_desktop(desktop, "KDE")) return false;
  const Globals found = globals();
  // The second test catches KWin where the desktop variable does not name KDE.
  return found.layer_shell && !found.plasma;
}

bool supported() { return gtk_layer_is_supported(); }

void make_layer_window(GtkWindow* window, const std::string& name) {
  gtk_layer_init_for_window(window);
  gtk_layer_set_namespace(window, name.c_str());
  gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
  // A margin counts only from an anchored edge; leaving right and bottom free keeps the window
  // from being stretched.
  gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
  gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_LEFT, TRUE);
  // Margins from the output's own edges, not from below a panel's reserved strip.
  gtk_layer_set_exclusive_zone(window, -1);
  set_takes_keys(window, false);
}

void set_takes_keys(GtkWindow* window, bool takes_keys) {
  gtk_layer_set_keyboard_mode(
      window, takes_keys ? GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND : GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
}

GdkPoint origin(GtkWindow* window) {
  const GdkRectangle area = area_of(monitor_of(window));
  return GdkPoint{area.x + gtk_layer_get_margin(window, GTK_LAYER_SHELL_EDGE_LEFT),
                  area.y + gtk_layer_get_margin(window, GTK_LAYER_SHELL_EDGE_TOP)};
}

void move_to(GtkWindow* window, GdkPoint to) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, to.x, to.y);
  // A surface moved to another output is made anew there: only when the output changes.
  if (monitor && monitor != gtk_layer_get_monitor(window)) gtk_layer_set_monitor(window, monitor);
  const GdkRectangle area = area_of(monitor ? monitor : monitor_of(window));
  // On a monitor whose corner is (1920, 0), the point (2020, 50) becomes margins 100 and 50, which
  // `origin` adds back to (2020, 50).
  gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_LEFT, to.x - area.x);
  gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_TOP, to.y - area.y);
}

}  // namespace tolvi::shell::gtk::layer
