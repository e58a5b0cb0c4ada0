#!/usr/bin/python3
"""A plain window of one colour covering the screen but a 10 px margin (a window manager takes an
undecorated window of the screen's size for a full-screen one, and puts it above all others),
the focused window that the program's windows are shown over, as a terminal the user types into.
Prints "beneath: ready" once it is on screen and focused, and "beneath: typed <text>" with all
text typed into it so far after each key it gets.
Uses Debian's python3-gi."""
import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

COLOUR = "rgb(40, 200, 90)"


def main():
    css = Gtk.CssProvider()
    css.load_from_data(f"window {{ background-color: {COLOUR}; }}".encode())
    Gtk.StyleContext.add_provider_for_screen(Gdk.Screen.get_default(), css, Gtk.STYLE_PROVIDER_PRIORITY_USER)
    window = Gtk.Window(title="beneath")
    window.set_decorated(False)
    area = Gdk.Display.get_default().get_monitor(0).get_geometry()
    window.set_default_size(area.width - 20, area.height - 20)
    window.move(area.x + 10, area.y + 10)
    window.connect("destroy", Gtk.main_quit)

    def focused(*_):
        print("beneath: ready", flush=True)
        window.disconnect(handler)

    handler = window.connect("focus-in-event", focused)
    typed = []

    def key(_, event):
        character = chr(Gdk.keyval_to_unicode(event.keyval)) if Gdk.keyval_to_unicode(event.keyval) else ""
        if character.isprintable() and character:
            typed.append(character)
            print(f"beneath: typed {''.join(typed)}", flush=True)
        return True

    window.connect("key-press-event", key)
    window.show_all()
    GLib.idle_add(lambda: window.present() and False)
    Gtk.main()


if __name__ == "__main__":
    main()
