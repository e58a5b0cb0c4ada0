"""Desktops started headless for the desktop test, each with its own window manager or compositor
and, where the desktop has one, its own tray host:
  - openbox: Xvfb, openbox and picom;
  - xfce: Xvfb, xfwm4 (compositing) and xfce4-panel with its notification area;
  - sway: sway on its headless backend with XWayland and swaybar's tray, as an unprivileged user
    (sway will not run as root);
  - kwin: kwin_wayland on its virtual backend with XWayland, and plasmashell's tray;
  - gnome: GNOME Shell headless with XWayland and the AppIndicator extension.
The program runs as it chooses by default: on X11 (XWayland on KWin and GNOME Shell), and natively
on Wayland on sway, where its windows kept above others are layer surfaces.

A session gives the environment its clients run in, screenshots of the whole output, how windows
are found, focused and where they are, a pointer, and the checks that do not hold on it, with why.
On X11 and XWayland that is xdotool's; on sway it is swaymsg's and a virtual pointer's
(wayland_pointer), while the keys are typed into the X window beneath with xdotool (wtype's virtual
keyboard loses the first key to XWayland's keymap change on a loaded machine)."""
import json
import os
import re
import shutil
import subprocess

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from desktop import TIMEOUT, comm, descendants, fail, read_ppm, start, start_xvfb, stop, tool, wait_for  # noqa: E402

SCREEN = (1920, 1080)


def to_ppm(source, path):
    subprocess.run(["convert", source, "-depth", "8", "-alpha", "off", f"ppm:{path}"], check=True, timeout=TIMEOUT)
    return read_ppm(path)


def xwayland_of(pid, runtime=None):
    """The display and authority file of the XWayland server that the compositor `pid` started,
    read from its command line, or None while it has none. wlroots starts its XWayland through a
    child that exits once the server is ready, so from then on the server is no longer below the
    compositor: it is then known by the session's runtime folder in its environment."""
    candidates = [child for child in descendants(pid) if comm(child) == "Xwayland"]
    if runtime and not candidates:
        candidates = [int(p) for p in os.listdir("/proc")
                      if p.isdigit() and comm(int(p)) == "Xwayland" and runtime_of(int(p)) == runtime]
    for child in candidates:
        try:
            with open(f"/proc/{child}/cmdline", "rb") as f:
                words = f.read().decode().split("\0")
        except OSError:
            continue
        display = next((w for w in words if w.startswith(":") and w[1:].isdigit()), None)
        auth = words[words.index("-auth") + 1] if "-auth" in words else None
        if display:
            return display, auth
    return None


def runtime_of(pid):
    """The XDG_RUNTIME_DIR in the environment process `pid` started with, or None."""
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            variables = f.read().decode(errors="replace").split("\0")
    except OSError:
        return None
    return next((v.split("=", 1)[1] for v in variables if v.startswith("XDG_RUNTIME_DIR=")), None)


def bus_call(address, name, path, interface, method, args=None, reply="()", fds=None, timeout=TIMEOUT):
    connection = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None,
        None)
    try:
        # The list owns the descriptors it is given, and closes them when it goes.
        fd_list = Gio.UnixFDList.new_from_array(fds) if fds else None
        result = connection.call_with_unix_fd_list_sync(name, path, interface, method, args, GLib.VariantType(reply),
                                                        Gio.DBusCallFlags.NONE, int(timeout * 1000), fd_list, None)
        return result[0].unpack()
    finally:
        connection.close_sync(None)


def bus_owner(address, name):
    try:
        return bus_call(address, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                        "GetNameOwner", GLib.Variant("(s)", (name,)), "(s)", timeout=5)[0]
    except GLib.Error:
        return None


class Session:
    name = ""
    # The checks that do not hold on this desktop, each with why.
    known = {}
    # Whether the desktop has a tray host of its own.
    has_tray = True
    # Whether it must be started by a user other than root.
    unprivileged = False
    # The compositor, where it is a program of its own that the test can stop.
    compositor = None
    # The window manager of the program's X windows, which the test may hold up; none where the
    # program's windows are native Wayland ones.
    window_manager = None
    # Whether its X window manager keeps the window states it does not act on (skip taskbar and
    # pager) where other clients can read them.
    keeps_window_states = True
    # Whether the program's windows kept above others are surfaces that no window list shows
    # (layer surfaces), known only by where the program says they are and what the screen shows.
    layer_windows = False
    # The GDK backend the program chooses there.
    backend = "x11"
    # The helpers a session may use (set by the test before start).
    pointer_program = None

    def __init__(self, home, env):
        self.home = home
        self.base_env = env
        self.children = []
        self.env = dict(env)

    # Windows, focus and the pointer, on X11 (XWayland too): xdotool's. A window is known by an id
    # that focused() gives too.

    def find_window(self, title):
        # A shown window first: GTK's unmapped group leader carries the program's name too.
        found = (tool("xdotool", "search", "--onlyvisible", "--name", f"^{title}$", env=self.env)
                 or tool("xdotool", "search", "--name", f"^{title}$", env=self.env))
        return int(found.split()[0]) if found else None

    def focused(self):
        found = tool("xdotool", "getactivewindow", env=self.env)
        return int(found) if found else None

    def activate(self, window):
        tool("xdotool", "windowactivate", "--sync", str(window), env=self.env)

    def frame(self, title):
        """Where the desktop shows the window titled so, as {x, y, width, height}; None where only
        the program's own word can tell."""
        return None

    def managed(self, window):
        """Whether the window manager has taken the mapped window on (its WM_STATE says Normal):
        until then what it says of the focus and the stacking may still be of an earlier map."""
        if "IsViewable" not in tool("xwininfo", "-id", str(window), env=self.env):
            return False
        return "window state: Normal" in tool("xprop", "-id", str(window), "WM_STATE", env=self.env)

    def describe(self, title):
        """What the X server and the window manager say of each window titled so: its map state
        and place, WM_STATE and _NET_WM_STATE; for a failure's message."""
        found = tool("xdotool", "search", "--name", f"^{title}$", env=self.env).split()
        if not found:
            return f"no X window titled {title!r}"
        seen = []
        for window in found:
            info = tool("xwininfo", "-id", window, env=self.env)
            fields = dict(re.findall(r"^\s*(Absolute upper-left [XY]|Width|Height|Map State):\s*(\S+)", info, re.M))
            if not fields:
                continue  # gone meanwhile
            states = " ".join(tool("xprop", "-id", window, "WM_STATE", "_NET_WM_STATE", "_NET_FRAME_EXTENTS",
                                   env=self.env).split())
            seen.append(f"{window}: {fields.get('Map State')} at {fields.get('Absolute upper-left X')},"
                        f"{fields.get('Absolute upper-left Y')} {fields.get('Width')}x{fields.get('Height')} "
                        f"[{states or 'no WM_STATE, no _NET_WM_STATE'}]")
        # Which window has the focus, and the stacking order bottom to top: a window shown and
        # placed right may still be beneath another.
        active = tool("xprop", "-root", "-notype", "_NET_ACTIVE_WINDOW", env=self.env).partition("#")[2].strip()
        stacking = tool("xprop", "-root", "-notype", "_NET_CLIENT_LIST_STACKING", env=self.env).partition("#")[2]
        seen.append(f"focused {active or 'none'}, stacked (bottom to top) "
                    f"{[int(w, 16) for w in stacking.replace(',', ' ').split()]}")
        return " | ".join(seen)

    def work_area(self):
        """The part of the output the desktop's panels leave, as {x, y, width, height}: what its
        window manager publishes for the current desktop; None while it publishes none."""
        numbers = tool("xprop", "-root", "-notype", "_NET_WORKAREA", env=self.env).partition("=")[2].split(",")
        if len(numbers) < 4 or not all(n.strip().isdigit() for n in numbers[:4]):
            return None
        return dict(zip(("x", "y", "width", "height"), (int(n) for n in numbers[:4])))

    def close_request(self, title):
        """Sends the window titled so the desktop's close request: (whether it went, why not)."""
        sent = subprocess.run([self.close_program, title], env=self.env, capture_output=True, text=True,
                              timeout=TIMEOUT)
        return sent.returncode == 0, sent.stderr.strip()

    def type_text(self, text):
        tool("xdotool", "type", "--delay", "30", text, env=self.env)

    def press_key(self, key):
        tool("xdotool", "key", key, env=self.env)

    def pointer_to(self, x, y):
        tool("xdotool", "mousemove", str(x), str(y), env=self.env)

    def pointer_down(self):
        tool("xdotool", "mousedown", "1", env=self.env)

    def pointer_up(self):
        tool("xdotool", "mouseup", "1", env=self.env)

    def click(self, x, y):
        tool("xdotool", "mousemove", str(x), str(y), "click", "1", env=self.env)

    def double_click(self, x, y):
        # Each click as a hand makes it: held down a moment, the pointer moving a pixel meanwhile.
        press_and_let_go = ["mousedown", "1", "mousemove_relative", "1", "1", "sleep", "0.1", "mouseup", "1"]
        tool("xdotool", "mousemove", str(x), str(y), *press_and_let_go, "sleep", "0.04", *press_and_let_go,
             env=self.env)

    def child(self, command, name, env=None, **kwargs):
        process, lines = start(command, name, env or self.env, **kwargs)
        self.children.append(process)
        return process, lines

    def stop(self):
        for child in reversed(self.children):
            stop(child)

    def stop_compositor(self):
        stop(self.compositor)
        wait_for("the compositor to leave the screen",
                 lambda: not tool("xdotool", "search", "--name", "^picom$", env=self.env))

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", "-depth", "8", path], check=True, env=self.env, timeout=TIMEOUT)
        return read_ppm(path)

    def start_xvfb(self):
        process, _, self.env["DISPLAY"] = start_xvfb(*SCREEN, self.env)
        self.children.append(process)

    def wait_for_tray_host(self, what):
        """Until the desktop's watcher answers and says a host is registered: a panel owns the
        watcher's name a moment before it takes registrations."""
        address = self.env["DBUS_SESSION_BUS_ADDRESS"]

        def registered():
            try:
                return bus_call(address, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                "org.freedesktop.DBus.Properties", "Get",
                                GLib.Variant("(ss)", ("org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered")),
                                "(v)", timeout=5)[0]
            except GLib.Error:
                return False

        wait_for(f"{what} to take tray items", registered, timeout=120)

    def wait_for_x_manager(self, what):
        wait_for(f"{what} to manage the screen",
                 lambda: "window id" in tool("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", env=self.env))


class Openbox(Session):
    name = "openbox"
    has_tray = False

    def start(self):
        self.start_xvfb()
        self.window_manager, _ = self.child(["openbox", "--sm-disable"], "openbox")
        self.wait_for_x_manager("openbox")
        self.compositor, _ = self.child(["picom", "--backend", "xrender"], "picom")
        wait_for("picom to composite the screen", lambda: tool("xdotool", "search", "--name", "^picom$", env=self.env))


# One panel along the top edge with the notification area alone on it.
XFCE_PANEL = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""


XFCONFD = "/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd"


class Xfce(Session):
    name = "xfce"

    def start(self):
        folder = os.path.join(self.home, ".config", "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "xfce4-panel.xml"), "w") as f:
            f.write(XFCE_PANEL)
        self.env["XDG_CONFIG_HOME"] = os.path.join(self.home, ".config")
        self.start_xvfb()
        # Started here, not by the bus, so that it reads the panel's settings from this home.
        self.child([XFCONFD], "xfconfd")
        wait_for("xfconfd on the bus", lambda: bus_owner(self.env["DBUS_SESSION_BUS_ADDRESS"], "org.xfce.Xfconf"))
        self.window_manager, _ = self.child(["xfwm4", "--compositor=on", "--sm-client-disable"], "xfwm4")
        self.wait_for_x_manager("xfwm4")
        self.child(["xfce4-panel", "--sm-client-disable"], "xfce4-panel")
        self.wait_for_tray_host("the panel's notification area")


def start_dbus(env, name, session):
    """A bus of its own: its address."""
    read, write = os.pipe()
    process, _ = session.child(["dbus-daemon", "--session", "--nofork", "--print-address", str(write)], name, env=env,
                               pass_fds=(write,))
    os.close(write)
    with os.fdopen(read) as f:
        address = f.readline().strip()
    if not address:
        fail(f"{name} gave no address (it ended with {process.poll()})")
    return address


SWAY_CONFIG = """output HEADLESS-1 mode 1920x1080 position 0 0
xwayland force
default_border none
bar {
  position top
  tray_output *
  status_command while true; do sleep 3600; done
}
exec sh -c 'printf "%s\\n%s\\n" "$WAYLAND_DISPLAY" "$SWAYSOCK" > "$HOME/sway-started.tmp" && mv "$HOME/sway-started.tmp" "$HOME/sway-started"'
"""  # noqa: E501 (the start-up line is one sway command)


# The desktop test drags with xdotool, whose pointer (XTEST) XWayland keeps to itself.
NO_POINTER = ("the compositor starts a window move from its own seat's pointer, which the headless session lacks "
              "(xdotool's pointer stays inside XWayland)")


# The test types with xdotool (XTEST), which reaches X windows only: on a desktop where the program
# runs natively on Wayland, the keyboard check is not tried.
NO_KEYS = "the test's keys reach X windows only, and the program's windows here are native Wayland ones"


# Sway's own rule for its windows, which the program cannot ask past.
TILED = ("sway tiles the settings window (a native Wayland window there, which cannot place itself) and "
         "leaves it in its tile when it asks to be maximized")


class Sway(Session):
    name = "sway"
    unprivileged = True
    keeps_window_states = False
    layer_windows = True
    backend = "wayland"
    known = {"keyboard focus": NO_KEYS, "maximize": TILED}

    def start(self):
        config = os.path.join(self.home, "sway.config")
        with open(config, "w") as f:
            f.write(SWAY_CONFIG)
        self.env.update(WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman",
                        XDG_CONFIG_HOME=os.path.join(self.home, ".config"))
        sway, _ = self.child(["sway", "--config", config], "sway")
        started = os.path.join(self.home, "sway-started")
        wait_for("sway to start its session", lambda: os.path.exists(started) or sway.poll() is not None)
        if sway.poll() is not None:
            fail(f"sway ended with {sway.returncode}")
        with open(started) as f:
            wayland, swaysock = f.read().split("\n")[:2]
        self.env.update(WAYLAND_DISPLAY=wayland, SWAYSOCK=swaysock)
        display, _ = wait_for("sway's XWayland", lambda: xwayland_of(sway.pid, self.env["XDG_RUNTIME_DIR"]))
        self.env["DISPLAY"] = display
        wait_for("XWayland to answer", lambda: tool("xprop", "-root", "_NET_SUPPORTED", env=self.env))
        self.wait_for_tray_host("swaybar's tray")
        # The headless session has no pointer device; clients see none until this one comes.
        self.pointer, self.pointer_lines = self.child([self.pointer_program, str(SCREEN[0]), str(SCREEN[1])],
                                                      "pointer", stdin=subprocess.PIPE)
        self.pointer_lines.expect(r"^ready$")

    def screenshot(self, path):
        subprocess.run(["grim", "-t", "ppm", path], check=True, env=self.env, timeout=TIMEOUT)
        return read_ppm(path)

    def views(self):
        """Every window in sway's tree (layer surfaces are not in it)."""
        tree = json.loads(tool("swaymsg", "-t", "get_tree", "-r", env=self.env) or "{}")
        found, waiting = [], [tree]
        while waiting:
            node = waiting.pop()
            if node.get("type") in ("con", "floating_con") and node.get("pid"):
                found.append(node)
            waiting += node.get("nodes", []) + node.get("floating_nodes", [])
        return found

    @staticmethod
    def identity(view):
        # An XWayland window by its X id, as xdotool knows it; a Wayland one by sway's own.
        return view["window"] if view.get("window") else f"con {view['id']}"

    def find_window(self, title):
        found = [v for v in self.views() if v.get("name") == title]
        return self.identity(found[0]) if found else None

    def focused(self):
        found = [v for v in self.views() if v.get("focused")]
        return self.identity(found[0]) if found else None

    def managed(self, window):
        return True  # sway's tree lists a window once it shows it

    def activate(self, window):
        criteria = f"[id={window}]" if isinstance(window, int) else f"[con_id={window.split()[1]}]"
        tool("swaymsg", criteria, "focus", env=self.env)
        wait_for("sway to focus the window", lambda: self.focused() == window)

    def frame(self, title):
        found = [v for v in self.views() if v.get("name") == title]
        if not found:
            return None
        # The window itself, inside the border sway draws around a floating one.
        outer, inner = found[0]["rect"], found[0]["window_rect"]
        return dict(x=outer["x"] + inner["x"], y=outer["y"] + inner["y"], width=inner["width"], height=inner["height"])

    def describe(self, title):
        found = [v for v in self.views() if v.get("name") == title]
        if not found:
            return f"sway's tree has no window titled {title!r} (a layer surface is in none)"
        return " | ".join(f"{self.identity(v)}: rect {v['rect']}, window_rect {v['window_rect']}, fullscreen_mode "
                          f"{v.get('fullscreen_mode')}, visible {v.get('visible')}, focused {v.get('focused')}"
                          for v in found)

    def work_area(self):
        """The focused workspace's area: the output less swaybar's."""
        workspaces = json.loads(tool("swaymsg", "-t", "get_workspaces", "-r", env=self.env) or "[]")
        focused = [w["rect"] for w in workspaces if w.get("focused")]
        return {k: focused[0][k] for k in ("x", "y", "width", "height")} if focused else None

    def close_request(self, title):
        result = subprocess.run(["swaymsg", f'[title="^{title}$"]', "kill"], env=self.env, capture_output=True,
                                text=True, timeout=TIMEOUT)
        return result.returncode == 0, (result.stdout + result.stderr).strip()

    def drive(self, line):
        self.pointer.stdin.write(line + "\n")
        self.pointer.stdin.flush()
        self.pointer_lines.expect(r"^ok$")

    def pointer_to(self, x, y):
        self.drive(f"move {x} {y}")

    def pointer_down(self):
        self.drive("down")

    def pointer_up(self):
        self.drive("up")

    def click(self, x, y):
        self.pointer_to(x, y)
        self.pointer_down()
        self.pointer_up()

    def double_click(self, x, y):
        self.pointer_to(x, y)
        for _ in range(2):
            self.pointer_down()
            self.pointer_to(x + 1, y + 1)
            self.pointer_up()
            self.pointer_to(x, y)


KACTIVITYMANAGERD = "/usr/lib/x86_64-linux-gnu/libexec/kactivitymanagerd"


class Kwin(Session):
    name = "kwin"
    known = {"micro breath drag": NO_POINTER}

    def start(self):
        # The packaged binary carries a file capability that this kind of container will not grant;
        # a copy without it runs.
        binary = os.path.join(self.home, "kwin_wayland")
        shutil.copy("/usr/bin/kwin_wayland", binary)
        self.env.update(QT_QUICK_BACKEND="software", KWIN_SCREENSHOT_NO_PERMISSION_CHECKS="1",
                        XDG_CONFIG_HOME=os.path.join(self.home, ".config"), QT_QPA_PLATFORM="wayland",
                        XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="KDE", KDE_FULL_SESSION="true")
        kwin, _ = self.child([binary, "--virtual", "--xwayland", "--width", str(SCREEN[0]), "--height", str(SCREEN[1]),
                              "--socket", "wayland-tolvi", "--no-lockscreen", "--no-global-shortcuts"], "kwin")
        self.window_manager = kwin
        self.env["WAYLAND_DISPLAY"] = "wayland-tolvi"
        display, auth = wait_for("KWin's XWayland", lambda: kwin.poll() is not None or xwayland_of(kwin.pid))
        if kwin.poll() is not None:
            fail(f"kwin_wayland ended with {kwin.returncode}")
        self.env["DISPLAY"] = display
        if auth:
            self.env["XAUTHORITY"] = auth
        wait_for("XWayland to answer", lambda: tool("xprop", "-root", "_NET_SUPPORTED", env=self.env))
        address = self.env["DBUS_SESSION_BUS_ADDRESS"]
        self.child([KACTIVITYMANAGERD], "kactivitymanagerd")
        self.child(["kded5"], "kded5")
        wait_for("kded5 on the bus", lambda: bus_owner(address, "org.kde.kded5"))
        bus_call(address, "org.kde.kded5", "/kded", "org.kde.kded5", "loadModule",
                 GLib.Variant("(s)", ("statusnotifierwatcher",)), "(b)")
        wait_for("the watcher on the bus", lambda: bus_owner(address, "org.kde.StatusNotifierWatcher"))
        self.child(["plasmashell", "--no-respawn"], "plasmashell")
        wait_for("plasmashell on the bus", lambda: bus_owner(address, "org.kde.plasmashell"), timeout=120)
        self.wait_for_tray_host("the panel's system tray")

    def screenshot(self, path):
        read, write = os.pipe()
        try:
            results = bus_call(self.env["DBUS_SESSION_BUS_ADDRESS"], "org.kde.KWin", "/org/kde/KWin/ScreenShot2",
                               "org.kde.KWin.ScreenShot2", "CaptureScreen",
                               GLib.Variant("(sa{sv}h)", ("Virtual-0", {"native-resolution": GLib.Variant("b", True)},
                                                          0)), "(a{sv})", fds=[os.dup(write)])[0]
        finally:
            os.close(write)
        with os.fdopen(read, "rb") as f:
            data = f.read()
        width, height, stride = results["width"], results["height"], results["stride"]
        # QImage's 32-bit formats keep a pixel as one native-endian word 0xAARRGGBB: B, G, R, A in memory.
        rgb = bytearray()
        for y in range(height):
            row = data[y * stride : y * stride + width * 4]
            pixels = bytearray(width * 3)
            pixels[0::3], pixels[1::3], pixels[2::3] = row[2::4], row[1::4], row[0::4]
            rgb += pixels
        # Kept as the other desktops' screenshots are, for a look after a failure.
        with open(path, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (width, height) + rgb)
        return width, height, bytes(rgb)


APPINDICATOR = "ubuntu-appindicators@ubuntu.com"
# The test's own extension: the shell's unsafe mode, under which it takes screenshots for any
# caller, and out of the overview the shell starts in.
TEST_EXTENSION = "tolvi-desktop-test@tolviapp.io"
TEST_EXTENSION_CODE = """const Main = imports.ui.main;

class Extension {
  enable() {
    global.context.unsafe_mode = true;
    if (Main.layoutManager._startingUp)
      Main.layoutManager.connect("startup-complete", () => Main.overview.hide());
    else
      Main.overview.hide();
  }

  disable() {}
}

function init() {
  return new Extension();
}
"""
GNOME_SETTINGS = f"""[org/gnome/shell]
enabled-extensions=['{APPINDICATOR}', '{TEST_EXTENSION}']
disable-user-extensions=false
welcome-dialog-last-shown-version='1000'
"""


# What GNOME Shell makes of each window titled so (its frame, states and whether it draws it).
SHELL_WINDOWS = """JSON.stringify(global.display.list_all_windows().filter((w) => w.get_title() === %s).map((w) => {
  const frame = w.get_frame_rect(), actor = w.get_compositor_private();
  return {frame: [frame.x, frame.y, frame.width, frame.height], fullscreen: w.is_fullscreen(),
    maximized: w.get_maximized(), hidden: w.is_hidden(), drawn: Boolean(actor && actor.visible && actor.get_paint_opacity())};
}))"""


class Gnome(Session):
    name = "gnome"
    known = {"micro breath drag": NO_POINTER}

    def start(self):
        # A system bus of its own: the shell asks it for the session's services, which are not
        # there, and would ask the machine's for them otherwise.
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = start_dbus(self.env, "system bus", self)
        config = os.path.join(self.home, ".config")
        # Settings in a file of the home's, not in the user's dconf database.
        self.env.update(XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="GNOME", XDG_CONFIG_HOME=config,
                        GSETTINGS_BACKEND="keyfile")
        os.makedirs(os.path.join(config, "glib-2.0", "settings"), exist_ok=True)
        with open(os.path.join(config, "glib-2.0", "settings", "keyfile"), "w") as f:
            f.write(GNOME_SETTINGS)
        extension = os.path.join(self.home, ".local", "share", "gnome-shell", "extensions", TEST_EXTENSION)
        os.makedirs(extension)
        with open(os.path.join(extension, "metadata.json"), "w") as f:
            json.dump({"uuid": TEST_EXTENSION, "name": "Desktop test", "description": "The desktop test's hooks",
                       "shell-version": ["43"]}, f)
        with open(os.path.join(extension, "extension.js"), "w") as f:
            f.write(TEST_EXTENSION_CODE)
        shell, _ = self.child(["gnome-shell", "--headless", "--virtual-monitor", f"{SCREEN[0]}x{SCREEN[1]}",
                               "--wayland", "--wayland-display", "wayland-tolvi"], "gnome-shell")
        self.window_manager = shell
        self.env["WAYLAND_DISPLAY"] = "wayland-tolvi"
        display, auth = wait_for("GNOME Shell's XWayland", lambda: shell.poll() is not None or xwayland_of(shell.pid),
                                 timeout=120)
        if shell.poll() is not None:
            fail(f"gnome-shell ended with {shell.returncode}")
        self.env["DISPLAY"] = display
        if auth:
            self.env["XAUTHORITY"] = auth
        wait_for("XWayland to answer", lambda: tool("xprop", "-root", "_NET_SUPPORTED", env=self.env))
        self.wait_for_tray_host("the AppIndicator extension")
        wait_for("the shell out of its overview", lambda: self.eval("Main.overview.visible") == "false")

    def describe(self, title):
        try:
            _, shell = bus_call(self.env["DBUS_SESSION_BUS_ADDRESS"], "org.gnome.Shell", "/org/gnome/Shell",
                                "org.gnome.Shell", "Eval", GLib.Variant("(s)", (SHELL_WINDOWS % json.dumps(title),)),
                                "(bs)", timeout=5)
        except GLib.Error as error:
            shell = f"no answer ({error.message})"
        return f"{super().describe(title)}; GNOME Shell: {shell}"

    def eval(self, script):
        ok, value = bus_call(self.env["DBUS_SESSION_BUS_ADDRESS"], "org.gnome.Shell", "/org/gnome/Shell",
                             "org.gnome.Shell", "Eval", GLib.Variant("(s)", (script,)), "(bs)")
        if not ok:
            fail(f"GNOME Shell could not run {script!r}: {value}")
        return value

    def screenshot(self, path):
        png = path + ".png"
        ok, _ = bus_call(self.env["DBUS_SESSION_BUS_ADDRESS"], "org.gnome.Shell.Screenshot",
                         "/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot", "Screenshot",
                         GLib.Variant("(bbs)", (False, False, png)), "(bs)")
        if not ok:
            fail("GNOME Shell took no screenshot")
        return to_ppm(png, path)


DESKTOPS = {cls.name: cls for cls in (Openbox, Xfce, Sway, Kwin, Gnome)}
