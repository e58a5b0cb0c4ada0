#!/usr/bin/python3
"""A stand-in for the desktop's tray: owns org.kde.StatusNotifierWatcher on the session bus and
prints one line for each StatusNotifierItem that registers ("watcher: registered NAME PATH"), then
its picture as a tray host reads it, again each time the item says it changed:
"watcher: icon NAME PATH name=ICON_NAME theme=ICON_THEME_PATH pixmaps=N"."""
import sys

from gi.repository import Gio, GLib

INTERFACE = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""
PATH = "/StatusNotifierWatcher"
NAME = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
items = []


def on_call(connection, sender, path, interface, method, parameters, invocation):
    if method == "RegisterStatusNotifierItem":
        (service,) = parameters.unpack()
        # An item names itself by its object path (then the sender is its bus name) or by a bus name.
        name, item_path = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
        items.append(name + item_path)
        print(f"watcher: registered {name} {item_path}", flush=True)
        connection.emit_signal(None, PATH, NAME, "StatusNotifierItemRegistered", GLib.Variant("(s)", (items[-1],)))
        connection.signal_subscribe(name, ITEM, "NewIcon", item_path, None, Gio.DBusSignalFlags.NONE,
                                    lambda *_: show_icon(connection, name, item_path))
        show_icon(connection, name, item_path)
    invocation.return_value(None)


def show_icon(connection, name, item_path):
    def done(source, result):
        try:
            (properties,) = source.call_finish(result).unpack()
        except GLib.Error as error:
            print(f"watcher: icon {name} {item_path} unreadable: {error.message}", flush=True)
            return
        print(f"watcher: icon {name} {item_path} name={properties.get('IconName', '')} "
              f"theme={properties.get('IconThemePath', '')} pixmaps={len(properties.get('IconPixmap', []))}",
              flush=True)

    connection.call(name, item_path, "org.freedesktop.DBus.Properties", "GetAll", GLib.Variant("(s)", (ITEM,)),
                    GLib.VariantType("(a{sv})"), Gio.DBusCallFlags.NONE, -1, None, done)


def on_get(connection, sender, path, interface, name):
    return {
        "RegisteredStatusNotifierItems": GLib.Variant("as", items),
        "IsStatusNotifierHostRegistered": GLib.Variant("b", True),
        "ProtocolVersion": GLib.Variant("i", 0),
    }[name]


def on_bus(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    connection.register_object(PATH, info, on_call, on_get, None)


def on_name(connection, name):
    print("watcher: ready", flush=True)


def on_lost(connection, name):
    print("watcher: could not own the watcher name", flush=True)
    sys.exit(1)


Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, on_bus, on_name, on_lost)
GLib.MainLoop().run()
