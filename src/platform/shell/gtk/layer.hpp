#pragma once
// Windows kept above others on a Wayland compositor of the wlroots kind (sway and its like),
// which grants an ordinary window neither a place, nor keep-above, nor "do not focus me": there the
// program runs natively on Wayland and those windows are layer-shell surfaces, placed by their
// margins from the output's top-left corner on the overlay layer, taking the keyboard at most when
// clicked. Everything else keeps the ordinary calls. Only the GTK backend uses this.
#include <gtk/gtk.h>

#include <string>

namespace tolvi::shell::gtk::layer {

// Whether this session is one to run natively on Wayland with layer surfaces: a Wayland display to
// connect to, a compositor that offers the layer shell, and not GNOME or KDE Plasma, whose
// XWayland grants every window what it asks. Connects to the compositor for a moment; call
// before GTK starts.
bool suits_session();

// Whether the display GTK opened offers the layer shell. After GTK starts.
bool supported();

// Makes `window` a layer surface on the overlay layer, placed at the output's top-left corner
// until moved, that takes no keys. Before the window is realised.
void make_layer_window(GtkWindow* window, const std::string& name);
// Whether the compositor gives it the keyboard: on a click when set (a compositor may give a
// surface that asks for them the keys as it shows, so it is set at a press only).
void set_takes_keys(GtkWindow* window, bool takes_keys);

// The surface's top-left corner on the desktop (logical pixels), and moving it there: onto the
// monitor holding that point, at that point's distance from the monitor's corner.
GdkPoint origin(GtkWindow* window);
void move_to(GtkWindow* window, GdkPoint to);

}  // namespace tolvi::shell::gtk::layer
