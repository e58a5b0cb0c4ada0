#!/usr/bin/python3
"""The program on a real desktop (sessions.py: openbox, xfce, sway, kwin or gnome), on a 1920 x 1080
output, where placement, full screen, keep-above, focus, transparency and the tray are the
desktop's to grant. Each check below is tried and the matrix of what held is printed at the end;
the test fails when a check fails that the desktop does not name as not holding:
  - tray: the tray item is shown by the desktop's own tray host, with a picture of its icon;
  - micro breath: it shows above the focused window without taking the focus, stays above when
    that window is activated again, its transparent corners show the window beneath, and it has
    no taskbar or pager entry;
  - micro breath drag: a playing micro breath drags with the pointer and a double click ends it;
  - position moved: a micro breath moved by the desktop (on sway, where it is a layer surface that
    the compositor does not move, by its own drag) has its position saved;
  - notification: the card's window is in the output's top-right corner;
  - card off the keyboard: the card shows above the focused window without taking the keyboard
    (what the user types goes on reaching that window), has no taskbar entry, and a click on it
    still answers it;
  - maximize: the settings window's Maximize caption button, clicked, fills the work area as far
    as the window's largest size allows, centred there; clicked again, the window is back;
  - link: a start-breathing link handed over by a second launch opens the prompt;
  - prompt: the windowed prompt is 480 x 480, centred, with the focus and see-through corners;
  - full screen: a full-screen prompt covers the output;
  - windowed again: the next windowed prompt has its own size and place again;
  - full screen and back: full screen, windowed and full screen again, each chosen on the settings
    page, hold for a link while the prompt plays and for a link after it ended;
  - window manager held up (where it is a program of its own that manages X windows): the prompt
    hidden and shown again in the other state while the window manager is stopped ends as asked
    once it goes on;
  - close: a close request hides the settings window;
  - without compositor (where the compositor is a program of its own): once it is gone, the micro
    breath is cut to its disc, so its corners still show the window beneath, not black;
  - position: a moved micro-breath window comes back to where it was after a restart.
Start it as `dbus-run-session -- python3 desktop_system_test.py --desktop NAME …`; on sway, as root,
it runs itself again as an unprivileged user.

Finds, focuses and points at windows as the session does (xdotool and xprop on X windows; swaymsg
and a virtual pointer on sway, where the program's windows are Wayland's); the window beneath is a
python3-gi X window (beneath.py)."""
import argparse
import json
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.dont_write_bytecode = True  # nothing of the test's is written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
from desktop import TIMEOUT, Failure, check, fail, parse_paths, pixel, private_env, start, stop, tool, wait_for  # noqa: E402
from program_system_test import (BOX_BREATH, CARD_STATE, DATA_DIR, LINK, PREAMBLE_LINK, PROMPT,  # noqa: E402
                                 SESSION_STATE, SETTINGS, SKIP_CARD, Control, breathing_in, check_close_request,
                                 check_views)
import sessions  # noqa: E402
from sessions import DESKTOPS, SCREEN, GLib, bus_call, bus_owner  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
MICRO = "micro_breath_reminders"
NOTIFICATION = "notification"
TITLES = {"settings": "Tolvi", PROMPT: "Tolvi — Breathe", MICRO: "Tolvi — Micro Breath",
          NOTIFICATION: "Tolvi — Notification"}
MOVED_TO = (300, 200)
NOTIFICATION_MARGIN = 100  # from the output's top and right edges
BENEATH = (40, 200, 90)  # beneath.py's colour
SKIP = """(() => {
  const skip = Array.from(document.querySelectorAll("button")).find((b) => b.innerText.trim() === "Skip");
  if (skip) skip.click();
  return !!skip;
})()"""
PAGE_SIZE = "[window.innerWidth, window.innerHeight]"
# The card's Skip button's centre in the page, once the card counts down.
SKIP_BUTTON = """(() => {
  const skip = Array.from(document.querySelectorAll("button")).find((b) => b.textContent.trim().toLowerCase() === "skip");
  if (!skip) return null;
  const r = skip.getBoundingClientRect();
  return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
})()"""
MICRO_PLAYING = "Boolean(document.querySelector('[data-testid=\"micro-orb-overlay\"]'))"
# The settings page's focus as the keyboard moves it: each new stop is kept in window.__stops with
# how it is drawn focused, and how the stop before it is drawn once it was left.
FOCUS_RING = """(e) => {
    for (const animation of e.getAnimations()) animation.finish();
    const s = getComputedStyle(e);
    return `${s.outlineStyle} ${s.outlineWidth} ${s.boxShadow}`;
  }"""
FOCUS_START = "(document.activeElement && document.activeElement.blur(), window.__stops = [], true)"
FOCUS_STEP = """(() => {
  const ring = %s;
  const stops = window.__stops, el = document.activeElement;
  if (!el || el === document.body || stops.some((stop) => stop.el === el)) return null;
  const left = stops.at(-1);
  if (left) left.after = ring(left.el);
  stops.push({ el, focused: ring(el), visible: el.matches(":focus-visible"),
    name: (el.getAttribute("aria-label") || el.innerText || el.tagName).trim().split("\\n")[0] });
  return stops.length;
})()""" % FOCUS_RING
# Nothing focused: each stop as it is drawn then.
FOCUS_END = """(() => {
  const ring = %s;
  document.activeElement && document.activeElement.blur();
  return window.__stops.map((stop) => ({ name: stop.name, visible: stop.visible, focused: stop.focused,
    after: stop.after === undefined ? null : stop.after, plain: ring(stop.el) }));
})()""" % FOCUS_RING
# Who runs the test on a desktop that will not run as root.
UNPRIVILEGED = "nobody"


def close(colour, expected, tolerance=6):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


class Desktop:
    """The session, the program in it and the helpers the checks use."""

    def __init__(self, session, options, home, env):
        self.session = session
        self.options = options
        self.home = home
        self.env = env
        self.program = None
        self.control = None
        # How long a wait on the desktop lasts: shorter for a check the desktop names as not
        # holding, which would otherwise wait out the whole deadline each time.
        self.patience = TIMEOUT
        self.last_shot = None
        self.shown_as = {}

    def x(self, *command):
        return tool(*command, env=self.env)

    def window_id(self, title):
        return wait_for(f"a window titled {title!r}", lambda: self.session.find_window(title))

    def shown_id(self, title):
        """The window titled so once the desktop has it mapped and managed, else None."""
        window = self.session.find_window(title)
        return window if window and self.session.managed(window) else None

    def kept_above_id(self, title):
        """A window kept above others, or None where it is a layer surface that no list shows."""
        return None if self.session.layer_windows else self.window_id(title)

    def window(self, label, title):
        """Where the window is: where the desktop shows it, where it can tell, else where the program
        says it is; with whether the program has it shown."""
        own = self.control.must("window", label)
        frame = self.session.frame(title) if own["visible"] else None
        # How it was while shown, at most once a second: a check that fails once the window has
        # gone (a prompt that came to its end) still tells what it was.
        noted = self.shown_as.get(label)
        if own["visible"] and (not noted or time.monotonic() - noted[0] >= 1):
            self.shown_as[label] = (time.monotonic(), self.describe(label, own))
        return dict(own, **frame) if frame else own

    def describe(self, label, own):
        return f"the program has it {own}; the desktop: {self.session.describe(TITLES[label])}"

    def seen(self, label):
        """The window as the program and the desktop see it, and as they last saw it shown; for a
        failure's message."""
        try:
            own = self.control.must("window", label)
        except Failure:
            return "the program does not answer"
        now = self.describe(label, own)
        noted = self.shown_as.get(label)
        if own["visible"] or not noted:
            return now
        return f"{now}; {time.monotonic() - noted[0]:.0f}s before, while shown: {noted[1]}"

    def off_the_taskbar(self, window, what):
        if not self.session.keeps_window_states:
            print(f"({self.session.name} keeps no window states for others to read: {what}'s are not looked at)",
                  flush=True)
            return
        state = self.x("xprop", "-id", str(window), "_NET_WM_STATE")
        check("_NET_WM_STATE_SKIP_TASKBAR" in state and "_NET_WM_STATE_SKIP_PAGER" in state,
              f"{what} has no taskbar or pager entry ({state})")

    def active(self):
        return self.session.focused()

    def shot(self, name):
        self.last_shot = os.path.join(self.home, name + ".ppm")
        return self.session.screenshot(self.last_shot)

    def shows(self, what, point, colour_test, label):
        """Screenshots until the pixel at `point` passes `colour_test` (a compositor draws a newly
        mapped window at its next repaint); that pixel, or fail with how the window `label` is."""
        seen = [None]

        def probe():
            seen[0] = pixel(self.shot("point"), *point)
            return seen[0] if colour_test(seen[0]) else None

        return wait_for(f"{what} at {point}", probe, timeout=self.patience, interval=0.3,
                        explain=lambda: f"the pixel was {seen[0]}; {self.seen(label)}")

    def drawn_over_beneath(self, what, box, label, name="drawn"):
        """Screenshots until at least a fifth of `box` shows something other than the window
        beneath; that share."""
        points = [(x, y) for x in range(box["x"] + 4, box["x"] + box["width"] - 4, 6)
                  for y in range(box["y"] + 4, box["y"] + box["height"] - 4, 6)]

        seen = [None]

        def share():
            shot = self.shot(name)
            seen[0] = sum(not close(pixel(shot, *p), BENEATH, 20) for p in points) / len(points)
            return seen[0]

        return wait_for(what, lambda: (lambda s: s if s >= 0.2 else None)(share()), timeout=self.patience,
                        interval=0.3, explain=lambda: f"{seen[0]:.0%} of {box} drawn; {self.seen(label)}")

    def panels_drawn(self):
        """A screenshot once the edges where panels are show more than one colour and the screen
        no longer changes between two screenshots; None before."""
        shot = self.shot("before")
        width, height, pixels = shot
        band = pixels[: width * 3 * 80] + pixels[-width * 3 * 80 :]
        drawn = len({band[i : i + 3] for i in range(0, len(band), 3 * 97)}) > 1
        settled = drawn and shot == getattr(self, "_last_before", None)
        self._last_before = shot
        return shot if settled else None

    def write_settings(self, fullscreen):
        # A micro breath long enough to outlast the checks on it.
        settings = dict(SETTINGS, visuals=dict(SETTINGS["visuals"], fullscreen=fullscreen),
                        micro_reminders=dict(SETTINGS["micro_reminders"], rounds=10))
        with open(os.path.join(self.home, DATA_DIR, "settings.json"), "w") as f:
            json.dump(settings, f)

    def start_program(self):
        self.program, lines = start([self.options.program], "program", self.env, stdin=subprocess.DEVNULL, cwd=self.home)
        self.session.children.append(self.program)
        backend = lines.expect(r"GDK backend (\S+)").group(1)
        check(backend == self.session.backend, f"the log names the backend in use ({backend})")
        if self.session.layer_windows:
            lines.expect(r"windows kept above others are layer-shell surfaces")
            check(True, "and that the windows kept above others are layer surfaces")
        lines.expect(r"schedulers started")
        self.control = Control(os.path.join(self.env["XDG_RUNTIME_DIR"], "tolvi-control.sock"), self.program)
        check_views(self.control)

    def stop_program(self):
        self.control.close()
        self.control = None
        stop(self.program)

    def hand_over(self, link):
        second = subprocess.run([self.options.shipped, link], env=self.env, cwd=self.home, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=TIMEOUT)
        if second.returncode != 0:
            fail(f"the second launch with the link ended with {second.returncode}: {second.stdout}{second.stderr}")


# The tray: the icon's picture as the item hands it over, and the host drawing it.


def item_picture_colours(address, item):
    """The most common colours of the item's icon (opaque pixels, in steps of 16), from its
    IconPixmap or from the file its IconName and IconThemePath name."""
    gi_require()
    from gi.repository import GdkPixbuf

    # "BUS-NAME/PATH", or "BUS-NAME@/PATH" as GNOME Shell's extension lists them.
    name, _, path = item.replace("@/", "/", 1).partition("/")
    properties = bus_call(address, name, "/" + path, "org.freedesktop.DBus.Properties", "GetAll",
                          GLib.Variant("(s)", ("org.kde.StatusNotifierItem",)), "(a{sv})")[0]
    pixels = []
    pixmaps = properties.get("IconPixmap") or []
    if pixmaps:
        width, height, data = max(pixmaps, key=lambda p: p[0])
        # ARGB32 in network byte order.
        pixels = [(data[i + 1], data[i + 2], data[i + 3]) for i in range(0, len(data), 4) if data[i] > 200]
    else:
        icon = properties.get("IconName", "")
        theme = properties.get("IconThemePath", "")
        file = icon if os.path.isabs(icon) else find_icon(icon, theme)
        if not file:
            fail(f"the tray item's icon {icon!r} is in no theme ({theme!r})")
        picture = GdkPixbuf.Pixbuf.new_from_file(file)
        if not picture.get_has_alpha():
            picture = picture.add_alpha(False, 0, 0, 0)
        data, stride = picture.get_pixels(), picture.get_rowstride()
        for y in range(picture.get_height()):
            for x in range(picture.get_width()):
                at = y * stride + x * 4
                if data[at + 3] > 200:
                    pixels.append(tuple(data[at : at + 3]))
    counts = {}
    for colour in pixels:
        key = tuple(c // 16 * 16 + 8 for c in colour)
        counts[key] = counts.get(key, 0) + 1
    return sorted(counts, key=counts.get, reverse=True)[:3], properties


def gi_require():
    import gi

    gi.require_version("GdkPixbuf", "2.0")


def find_icon(name, theme_path):
    folders = [theme_path] if theme_path else []
    folders += [os.path.join(d, "icons") for d in (os.environ.get("XDG_DATA_DIRS") or "/usr/share").split(":")]
    for folder in folders:
        for root, _, files in os.walk(folder):
            for extension in (".png", ".svg"):
                if name + extension in files:
                    return os.path.join(root, name + extension)
    return None


def new_pixels_like(before, after, colours, band=80):
    """The pixels along the output's top and bottom edges (where the desktops keep their panels)
    that changed from `before` to `after` and have one of `colours`."""
    width, height, old = before
    _, _, new = after
    found = []
    rows = list(range(min(band, height))) + list(range(max(0, height - band), height))
    for y in rows:
        start_at, end_at = y * width * 3, (y + 1) * width * 3
        if old[start_at:end_at] == new[start_at:end_at]:
            continue
        for x in range(width):
            at = start_at + x * 3
            colour = tuple(new[at : at + 3])
            if max(abs(a - b) for a, b in zip(colour, old[at : at + 3])) > 24 and any(
                    close(colour, c, 40) for c in colours):
                found.append((x, y))
    return found


def check_tray(d, before):
    address = d.env["DBUS_SESSION_BUS_ADDRESS"]
    watcher = bus_owner(address, "org.kde.StatusNotifierWatcher")
    check(watcher is not None, f"the desktop's tray host keeps the watcher ({watcher})")

    def items():
        return bus_call(address, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                        "org.freedesktop.DBus.Properties", "Get",
                        GLib.Variant("(ss)", ("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems")),
                        "(v)")[0]

    registered = wait_for("the program's tray item to register", items, ok="the program's tray item registers")
    colours, properties = item_picture_colours(address, registered[0])
    print(f"(the item hands over IconName {properties.get('IconName')!r}, IconThemePath "
          f"{properties.get('IconThemePath')!r}, {len(properties.get('IconPixmap') or [])} pixmaps; "
          f"its main colours {colours})", flush=True)

    def icon_patch():
        """The most crowded 40 px cell of new pixels in the icon's colours, once it holds enough of
        them to be an icon's picture (elsewhere the desktop may draw something else meanwhile)."""
        cells = {}
        for x, y in new_pixels_like(before, d.shot("tray"), colours):
            cells.setdefault((x // 40, y // 40), []).append((x, y))
        best = max(cells.values(), key=len, default=[])
        return best if len(best) >= 12 else None

    drawn = wait_for("the tray host to draw the icon's picture", icon_patch, timeout=d.patience, interval=0.5)
    xs, ys = [x for x, _ in drawn], [y for _, y in drawn]
    check(True, f"the desktop's tray draws the icon's picture ({len(drawn)} pixels of its colours new in "
                f"{min(xs)}-{max(xs)} x {min(ys)}-{max(ys)})")


# The windows.


def check_micro_breath(d, beneath):
    d.control.must("trigger", MICRO)
    micro = d.kept_above_id("Tolvi — Micro Breath")
    # At the bottom of the output's middle, 180 px above its edge: where the program places it.
    placed = lambda w: w["visible"] and abs(w["x"] - (SCREEN[0] - w["width"]) // 2) <= 2 and abs(
        w["y"] - (SCREEN[1] - w["height"] - 180)) <= 2
    box = wait_for("the micro breath to be shown where it is placed",
                   lambda: (lambda w: w if placed(w) else None)(d.control.must("window", MICRO)), timeout=d.patience,
                   explain=lambda: d.seen(MICRO))
    share = d.drawn_over_beneath("the micro breath drawn over the window beneath", box, MICRO)
    check(d.active() == beneath, f"the micro breath shows ({share:.0%} of it drawn) without taking the focus "
                                 f"(focused {d.active()}, beneath {beneath})")
    d.session.activate(beneath)
    wait_for("the window beneath to have the focus again", lambda: d.active() == beneath, timeout=d.patience)
    share = d.drawn_over_beneath("the micro breath above the window beneath once that is focused again", box, MICRO)
    check(True, f"the micro breath stays above the window beneath once that is focused again ({share:.0%} drawn)")
    corner = (box["x"] + 1, box["y"] + 1)
    colour = d.shows("the micro breath's corner showing the window beneath", corner, lambda c: close(c, BENEATH), MICRO)
    check(True, f"its transparent corner {corner} shows the window beneath ({colour})")
    if micro:
        d.off_the_taskbar(micro, "the micro breath")
    return micro


def check_micro_breath_by_pointer(d, beneath):
    """A playing micro breath follows a drag and ends on a double click (the window manager takes
    the pointer over for a move)."""
    if not d.control.visible(MICRO):
        d.control.must("trigger", MICRO)
    wait_for("the micro breath to play", lambda: d.control.page(MICRO, MICRO_PLAYING))
    start_at = d.control.must("window", MICRO)
    press = (start_at["x"] + start_at["width"] // 2, start_at["y"] + start_at["height"] // 2)
    d.session.pointer_to(*press)
    d.session.pointer_down()
    # The page turns the press into a drag once the pointer moves; until the window manager has
    # the pointer, each move goes to the page. The window ends where the pointer is let go.
    offset = (60, 40)
    step = [0]

    def following():
        # Past the way's end, a pixel back and forth: the drag may begin only after the last step.
        step[0] += 5
        x = min(step[0], offset[0])
        wiggle = (step[0] // 5) % 2 if step[0] > offset[0] else 0
        d.session.pointer_to(press[0] + x + wiggle, press[1] + x * offset[1] // offset[0])
        now = d.control.must("window", MICRO)
        return (now["x"], now["y"]) != (start_at["x"], start_at["y"])

    try:
        wait_for("the micro breath to follow the pointer", following, timeout=d.patience)
        d.session.pointer_to(press[0] + offset[0], press[1] + offset[1])
        target = (start_at["x"] + offset[0], start_at["y"] + offset[1])
        moved = wait_for("the micro breath to be where the pointer took it",
                         lambda: (lambda w: w if (w["x"], w["y"]) == target else None)(d.control.must("window", MICRO)),
                         timeout=d.patience)
    finally:
        d.session.pointer_up()
    check((moved["x"], moved["y"]) == target, f"a drag moves the micro breath by the pointer's way {offset} ({moved})")
    check(d.active() == beneath, "and gives it no focus")
    centre = (moved["x"] + moved["width"] // 2, moved["y"] + moved["height"] // 2)
    d.session.double_click(*centre)
    wait_for("the micro breath to end", lambda: not d.control.visible(MICRO), timeout=d.patience,
             ok="a double click on the micro breath ends it")


def drag_micro_breath(d, to):
    """Drags the playing micro breath by the pointer until its corner is at `to`. On a loaded machine
    sway has been seen to stop sending a drag's motion to the surface (the window stayed where the
    drag's second step took it): such a drag is let go and made again from where the window stands."""
    wait_for("the micro breath to play", lambda: d.control.page(MICRO, MICRO_PLAYING))
    for attempt in range(1, 4):
        if drag_once(d, to):
            return
        print(f"(drag {attempt} stopped moving the micro breath: let go, and dragged again)", flush=True)
    fail(f"the micro breath dragged to {to} in three drags")


def drag_once(d, to):
    """One drag towards `to`: whether the window got there. It fails at once when the window never
    follows the pointer, and gives up when the window stops following for 10 s."""
    at = d.control.must("window", MICRO)
    # Beside the centre: a press where the double click that ended the last micro breath was, and
    # soon after it, would count as that click's third, which starts no drag.
    press = (at["x"] + at["width"] // 2 + 12, at["y"] + at["height"] // 2 + 12)
    way = (to[0] - at["x"], to[1] - at["y"])
    end = (press[0] + way[0], press[1] + way[1])
    d.session.pointer_to(*press)
    d.session.pointer_down()
    step = [0]

    def following():
        """A step further each time, until the page has asked for the drag and the window moves. A
        drag follows the pointer's motion, and a loaded machine may begin it only once the pointer
        has come all the way: there it keeps moving by a pixel, back and forth."""
        step[0] += 1
        part = min(step[0], 10)
        wiggle = step[0] % 2 if step[0] > 10 else 0
        d.session.pointer_to(press[0] + way[0] * part // 10 + wiggle, press[1] + way[1] * part // 10)
        now = d.control.must("window", MICRO)
        return (now["x"], now["y"]) != (at["x"], at["y"])

    try:
        wait_for("the micro breath to follow the pointer", following, timeout=d.patience)
        seen = [None, time.monotonic()]

        def arrived_or_stopped():
            """At the end of the way, or no move for 10 s. Each look comes with a fresh motion to the
            end, through a pixel beside it; where the window stands is printed each time that changes."""
            d.session.pointer_to(end[0] + 1, end[1])
            d.session.pointer_to(*end)
            w = d.control.must("window", MICRO)
            if (w["x"], w["y"]) != seen[0]:
                seen[:] = [(w["x"], w["y"]), time.monotonic()]
                print(f"(the micro breath is at {seen[0]})", flush=True)
            return "there" if seen[0] == to else "stopped" if time.monotonic() - seen[1] > 10 else None

        return wait_for(f"the micro breath dragged to {to}", arrived_or_stopped, timeout=d.patience) == "there"
    finally:
        d.session.pointer_up()


def move_micro_breath(d):
    """The micro breath moved as the desktop lets the user move it: by the window manager, or on
    sway (a layer surface) by its own drag."""
    if not d.control.visible(MICRO):
        d.control.must("trigger", MICRO)
    if d.session.layer_windows:
        drag_micro_breath(d, MOVED_TO)
    else:
        micro = d.window_id("Tolvi — Micro Breath")
        d.x("xdotool", "windowmove", str(micro), str(MOVED_TO[0]), str(MOVED_TO[1]))
    position_file = os.path.join(d.home, DATA_DIR, "micro_breath_reminders_position.json")

    def saved():
        """What the position file says once the window is where it was moved to."""
        window = d.control.must("window", MICRO)
        if (window["x"], window["y"]) != MOVED_TO or not os.path.exists(position_file):
            return None
        with open(position_file) as f:
            kept = json.load(f)
        return kept if (kept["x"], kept["y"]) == MOVED_TO else None

    kept = wait_for(f"the window moved to {MOVED_TO} and that position saved", saved, timeout=d.patience)
    check(True, f"the moved micro breath's position is saved ({kept['x']}, {kept['y']})")
    return kept


def check_notification(d, beneath):
    d.session.activate(beneath)
    wait_for("the window beneath to have the focus", lambda: d.active() == beneath)
    d.hand_over(PREAMBLE_LINK)
    wait_for("the notification window to show", lambda: d.control.visible(NOTIFICATION))
    wait_for("the notification card", lambda: d.control.page(NOTIFICATION, "document.querySelectorAll("
                                                             "'[data-testid=\"notification-card\"]').length === 1"))
    want = lambda w: (SCREEN[0] - NOTIFICATION_MARGIN - w["width"], NOTIFICATION_MARGIN)
    try:
        window = wait_for("the notification window in the top-right corner",
                          lambda: (lambda w: w if (w["x"], w["y"]) == want(w) else None)(
                              d.control.must("window", NOTIFICATION)), timeout=min(d.patience, 15),
                          explain=lambda: d.seen(NOTIFICATION))
        check(True, f"the notification card's window is in the top-right corner ({window})")
    except Failure:
        d.control.page(NOTIFICATION, SKIP_CARD)
        wait_for("the notification window to hide", lambda: not d.control.visible(NOTIFICATION))
        raise


def check_card_off_the_keyboard(d, beneath, beneath_lines):
    """The card shown by check_notification, over the focused window beneath."""
    if not d.control.visible(NOTIFICATION):
        d.hand_over(PREAMBLE_LINK)
    try:
        wait_for("the card to count down",
                 lambda: (lambda s: s["cards"] == 1 and s["countdown"])(d.control.page(NOTIFICATION, CARD_STATE)))
        card = d.kept_above_id("Tolvi — Notification")
        box = d.control.must("window", NOTIFICATION)
        d.drawn_over_beneath("the card drawn over the window beneath", box, NOTIFICATION, "card")
        check(d.active() == beneath, f"the card shows above the focused window without taking the focus "
                                     f"(focused {d.active()}, card {card})")
        if card:
            d.off_the_taskbar(card, "the card")
        d.session.type_text("breathe")
        beneath_lines.expect(r"^beneath: typed (.*)breathe$", timeout=d.patience)
        check(d.active() == beneath, "what the user types while the card shows reaches the focused window")
        skip = wait_for("the card's Skip button", lambda: d.control.page(NOTIFICATION, SKIP_BUTTON))
        d.session.click(box["x"] + skip[0], box["y"] + skip[1])
        wait_for("the card to hide", lambda: not d.control.visible(NOTIFICATION), timeout=d.patience,
                 ok="a click on the card's Skip answers it")
        check(d.control.visible(PROMPT) is False, "and no prompt follows a skipped preamble")
    finally:
        if d.control.visible(NOTIFICATION):
            d.control.page(NOTIFICATION, SKIP_CARD)
            wait_for("the notification window to hide", lambda: not d.control.visible(NOTIFICATION))


def show_settings(d):
    """Shows the settings window and gives it the focus, as the tray's Settings item does (a
    desktop may keep a window shown by other means beneath the focused one)."""
    d.control.must("show", "settings")
    wait_for("the settings window to show", lambda: d.control.visible("settings"))
    # Once the desktop has taken the window on: for a window shown again at once after a hide, what
    # it says of the focus may still be of the last map (and the program may be waiting for the
    # window manager to let that map go before it maps the window again).
    settings = wait_for("the desktop to take the settings window on", lambda: d.shown_id("Tolvi"),
                        explain=lambda: d.seen("settings"))

    def focused():
        # The desktop maps the window a moment after the program shows it; until then it
        # cannot be activated.
        if d.active() != settings:
            d.session.activate(settings)
        return d.active() == settings

    wait_for("the settings window to have the focus", focused, interval=0.5)


def hide_settings(d):
    d.control.page("settings", "(window.__TOLVI__.invoke('plugin:window|close', {}), true)")
    wait_for("the settings window to hide", lambda: not d.control.visible("settings"))


def check_keyboard_focus(d):
    """Tab through the settings window's first controls in the real web engine: the focus moves by
    keyboard, the control that has it draws its ring, and the one it left no longer does."""
    try:
        show_settings(d)
        wait_for("the settings page's sidebar", lambda: d.control.page("settings", FOCUS_START) and d.control.page(
            "settings", "document.querySelectorAll('nav button').length > 0"))
        for count in range(1, 4):
            d.session.press_key("Tab")
            wait_for(f"Tab to move the focus to a new control ({count})",
                     lambda: d.control.page("settings", FOCUS_STEP) == count, timeout=d.patience)
        d.session.press_key("Tab")  # the last stop is left too
        wait_for("Tab to leave the third control", lambda: d.control.page("settings", FOCUS_STEP) == 4,
                 timeout=d.patience)
        stops = d.control.page("settings", FOCUS_END)[:3]
        names = [stop["name"] for stop in stops]
        check(all(stop["visible"] and stop["focused"] != stop["plain"] for stop in stops),
              f"each control reached by Tab draws the focus ring ({names})")
        check(all(stop["after"] == stop["plain"] for stop in stops),
              f"and a control left by Tab is drawn as before it had the focus "
              f"({[(stop['name'], stop['focused'], stop['after']) for stop in stops]})")
    finally:
        hide_settings(d)


# The settings window's largest size.
SETTINGS_MAX = (1490, 1490)
# The centre of the settings page's Maximize caption button in the page.
MAXIMIZE_BUTTON = """(() => {
  const button = document.querySelector('button[aria-label="Maximize"]');
  if (!button) return null;
  const r = button.getBoundingClientRect();
  return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
})()"""

# What the settings page knows of how it is shown.
PAGE_SEEN = "({size: [innerWidth, innerHeight], visibility: document.visibilityState, focus: document.hasFocus()})"


def frame_of(window):
    return tuple(window[k] for k in ("x", "y", "width", "height"))


def settled(what, probe, timeout=TIMEOUT):
    """The first value of `probe` that a second look, a moment later, finds again: a window the
    desktop still places or sizes is not read halfway."""
    last = [None]

    def same_twice():
        now = probe()
        seen, last[0] = last[0], now
        return now if now and now == seen else None

    return wait_for(what, same_twice, timeout=timeout, interval=0.3)


def maximized_frame(area):
    """The work area as far as the settings window's largest size allows, centred in it."""
    width, height = min(area["width"], SETTINGS_MAX[0]), min(area["height"], SETTINGS_MAX[1])
    return (area["x"] + (area["width"] - width) // 2, area["y"] + (area["height"] - height) // 2, width, height)


def frame_becomes(d, want, what):
    """Waits for the settings window's frame to be `want`; fails with the frames it had meanwhile."""
    seen = []

    def there():
        now = frame_of(d.window("settings", "Tolvi"))
        if not seen or seen[-1] != now:
            seen.append(now)
        return now == want and now

    try:
        return wait_for(f"{what} {want}", there, timeout=d.patience, explain=lambda: d.seen("settings"))
    except Failure:
        print(f"(the frames it had meanwhile: {seen})", flush=True)
        d.shot("maximize")
        raise


def press_maximize(d):
    """Clicks the settings page's Maximize caption button with the pointer, as a user does."""
    window = d.window("settings", "Tolvi")
    button = wait_for("the settings page's Maximize button", lambda: d.control.page("settings", MAXIMIZE_BUTTON))
    d.session.click(window["x"] + button[0], window["y"] + button[1])


def check_maximize(d):
    """The settings window's Maximize caption button fills the work area as far as the window's
    largest size allows, centred there, and a second press gives the window back its size and place."""
    try:
        show_settings(d)
        before = settled("the settings window placed", lambda: frame_of(d.window("settings", "Tolvi")))
        # A user presses the button they see.
        d.drawn_over_beneath("the settings window drawn", dict(zip(("x", "y", "width", "height"), before)), "settings")
        area = wait_for("the desktop's work area", d.session.work_area)
        want = maximized_frame(area)
        press_maximize(d)
        grown = frame_becomes(d, want, f"the settings window at {before} to fill the work area {area} as far "
                                       f"as {SETTINGS_MAX}:")
        check(True, f"Maximize grows the settings window from {before} to {grown}, centred in the work area {area}")
        # Read again: a window manager that takes the window back to its own size would do it by now.
        check(settled("the maximized window", lambda: frame_of(d.window("settings", "Tolvi"))) == want,
              "and it stays so")
        press_maximize(d)
        frame_becomes(d, before, "the settings window back at its size and place")
        check(True, f"a second press gives it back its size and place {before}")
    except Failure:
        print(f"(the settings page then: {d.control.page('settings', PAGE_SEEN)})", flush=True)
        raise
    finally:
        hide_settings(d)


def show_prompt(d, fullscreen):
    """Starts a prompt by a link with visuals.fullscreen as given; returns once it breathes in."""
    d.write_settings(fullscreen)
    d.hand_over(LINK)
    wait_for("the prompt to show", lambda: d.control.visible(PROMPT))
    wait_for("the prompt to breathe in", lambda: breathing_in(d.control.page(PROMPT, SESSION_STATE)))


def skip_prompt(d):
    """Ends the prompt by its Skip button; a prompt that came to its end meanwhile (a loaded
    machine makes the checks slow) closes by itself."""
    wait_for("the prompt's Skip button, or the prompt at its end",
             lambda: not d.control.visible(PROMPT) or d.control.page(PROMPT, SKIP))
    wait_for("the prompt window to hide", lambda: not d.control.visible(PROMPT))


def check_link(d):
    show_prompt(d, fullscreen=False)
    check(True, "a start-breathing link opens the prompt, which breathes in")


def off_centre(window):
    return (window["x"] + window["width"] // 2 - SCREEN[0] // 2, window["y"] + window["height"] // 2 - SCREEN[1] // 2)


def centred(window):
    """Centred on the output, or on the part of it the desktop's panels leave."""
    off = off_centre(window)
    return abs(off[0]) <= 40 and abs(off[1]) <= 40


def check_windowed_prompt(d):
    """The link's prompt, already shown: its window."""
    prompt = d.window_id("Tolvi — Breathe")
    try:
        wait_for("the windowed prompt to take the focus", lambda: d.active() == prompt, timeout=d.patience,
                 ok="the windowed prompt has the focus",
                 explain=lambda: f"focused {d.active()}, the prompt {prompt}; {d.seen(PROMPT)}")
        own = d.window(PROMPT, "Tolvi — Breathe")
        check((own["width"], own["height"]) == (480, 480), f"the windowed prompt is 480 x 480 ({own})")
        check(centred(own), f"the windowed prompt is centred (off by {off_centre(own)})")
        corner = (own["x"] + 2, own["y"] + 2)
        colour = d.shows("the prompt's corner showing the window beneath", corner, lambda c: close(c, BENEATH), PROMPT)
        check(True, f"its rounded corner {corner} shows the window beneath ({colour})")
        d.off_the_taskbar(prompt, "the prompt")
        return own
    finally:
        skip_prompt(d)


def check_full_screen(d):
    show_prompt(d, fullscreen=True)
    prompt = d.window_id("Tolvi — Breathe")
    covers = lambda: (lambda w: (w["x"], w["y"], w["width"], w["height"]) == (0, 0, *SCREEN) and w)(
        d.window(PROMPT, "Tolvi — Breathe"))
    try:
        wait_for("the full-screen prompt to cover the output", covers, timeout=d.patience,
                 ok="the full-screen prompt covers the output", explain=lambda: d.seen(PROMPT))
        page = wait_for("the page to lay out over the whole output",
                        lambda: (lambda size: size if tuple(size) == SCREEN else None)(d.control.page(PROMPT, PAGE_SIZE)))
        check(tuple(page) == SCREEN, f"and its page is laid out at {page[0]} x {page[1]}")
        centre = (SCREEN[0] // 2, SCREEN[1] - 4)
        d.shows("the full-screen prompt drawn at the output's bottom edge", centre, lambda c: not close(c, BENEATH, 20),
                PROMPT)
        wait_for("the full-screen prompt to have the focus", lambda: d.active() == prompt,
                 ok="the full-screen prompt has the focus",
                 explain=lambda: f"focused {d.active()}, the prompt {prompt}; {d.seen(PROMPT)}")
    finally:
        skip_prompt(d)


def check_windowed_again(d, own):
    show_prompt(d, fullscreen=False)
    try:
        back = wait_for("the windowed prompt to have its own size again",
                        lambda: (lambda w: w if (w["width"], w["height"]) == (480, 480) else None)(
                            d.window(PROMPT, "Tolvi — Breathe")), explain=lambda: d.seen(PROMPT))
        if own and d.session.backend == "wayland":
            # A native Wayland window is placed by the compositor alone, which centres it on the
            # output or on what its bar leaves (seen both ways, as the window's first size came).
            check(centred(back), f"after full screen the windowed prompt is back at its size, centred as the "
                                 f"compositor places it ({back} after {own})")
        elif own:
            # The desktop may report the way back from full screen in more than one step.
            at_own_place = lambda w: (w["x"], w["y"], w["width"], w["height"]) == (own["x"], own["y"], 480, 480)
            deadline = time.monotonic() + min(d.patience, 15)
            while not at_own_place(back) and time.monotonic() < deadline:
                time.sleep(0.2)
                back = d.window(PROMPT, "Tolvi — Breathe")
            check(at_own_place(back), f"after full screen the windowed prompt is back at its size and place "
                                      f"({back} after {own})" + ("" if at_own_place(back) else f"; {d.seen(PROMPT)}"))
    finally:
        skip_prompt(d)


# A prompt long enough that the settings can be changed while it plays (four rounds of 16 s).
LONG_LINK = "tolviapp-io://start-breathing?pattern=" + urllib.parse.quote(
    json.dumps({"Static": {"preset_id": BOX_BREATH, "countdown_seconds": 0.0, "rounds": 4}}, separators=(",", ":")),
    safe="")
# The settings page's Visuals section opened, and its Full screen switch's state (None before the
# page shows it).
FULL_SCREEN_SWITCH = """(() => {
  const entry = Array.from(document.querySelectorAll('nav[aria-label="Settings sections"] li button'))
    .find((button) => button.textContent === "Visuals");
  if (entry && entry.getAttribute("aria-current") !== "page") entry.click();
  const toggle = document.querySelector('button[role="switch"][aria-label="Full screen"]');
  return toggle ? toggle.getAttribute("aria-checked") : null;
})()"""
FLIP_FULL_SCREEN = """(document.querySelector('button[role="switch"][aria-label="Full screen"]').click(), true)"""


def saved_fullscreen(d):
    with open(os.path.join(d.home, DATA_DIR, "settings.json")) as f:
        return json.load(f)["visuals"]["fullscreen"]


def choose_full_screen(d, on):
    """Turns the settings page's Full screen switch to `on` as a user does: the settings window
    shown, its Visuals section opened, the switch clicked, the window closed again once the page
    has saved the change."""
    show_settings(d)
    try:
        state = wait_for("the settings page's Full screen switch", lambda: d.control.page("settings", FULL_SCREEN_SWITCH))
        if (state == "true") != on:
            d.control.page("settings", FLIP_FULL_SCREEN)
        wait_for(f"the settings page to save Full screen {'on' if on else 'off'}", lambda: saved_fullscreen(d) == on)
    finally:
        hide_settings(d)


def prompt_is(d, fullscreen, own):
    """Waits for the shown prompt to be full screen over the output, or windowed at its own size
    and place (centred where the compositor places it), and drawn there."""
    if fullscreen:
        want = lambda w: (w["x"], w["y"], w["width"], w["height"]) == (0, 0, *SCREEN)
    elif d.session.backend == "wayland":
        want = lambda w: (w["width"], w["height"]) == (480, 480) and centred(w)
    else:
        want = lambda w: (w["x"], w["y"], w["width"], w["height"]) == (own["x"], own["y"], 480, 480)
    what = "full screen over the output" if fullscreen else f"windowed at {own['x']},{own['y']}, 480 x 480"
    shown = wait_for(f"the prompt {what}", lambda: (lambda w: w["visible"] and want(w) and w)(
        d.window(PROMPT, TITLES[PROMPT])), timeout=d.patience, explain=lambda: d.seen(PROMPT))
    inside = (SCREEN[0] // 2, SCREEN[1] - 4) if fullscreen else (shown["x"] + 240, shown["y"] + 240)
    d.shows(f"the prompt drawn {what}", inside, lambda c: not close(c, BENEATH, 20), PROMPT)
    return shown


def check_sequence(d, own):
    """Full screen, windowed and full screen again, chosen on the settings page between prompts: a
    link while the prompt plays shows it again in the new state (the window not hidden in between),
    and a link after it ended shows it from hidden."""
    if not own:
        fail("no windowed prompt to compare with")
    steps = [(True, "while it plays"), (False, "while it plays"), (True, "after it ended"),
             (False, "after it ended"), (True, "after it ended")]
    choose_full_screen(d, False)
    d.hand_over(LONG_LINK)
    try:
        prompt_is(d, False, own)
        for fullscreen, when in steps:
            if when == "after it ended":
                skip_prompt(d)
            choose_full_screen(d, fullscreen)
            d.hand_over(LONG_LINK)
            prompt_is(d, fullscreen, own)
            check(True, f"{'full screen' if fullscreen else 'windowed'} chosen on the settings page, a link {when} "
                        f"shows the prompt so")
    finally:
        skip_prompt(d)
        choose_full_screen(d, False)


def x_server_answers(d):
    try:
        return subprocess.run(["xprop", "-root", "_NET_SUPPORTED"], env=d.env, capture_output=True,
                              timeout=2).returncode == 0
    except subprocess.TimeoutExpired:
        return False


def held_up(d, hold):
    """Runs `hold` with the window manager stopped, as a starved one is on a busy machine, and lets
    it go on after, whatever `hold` did. A window manager stopped while it holds the X server (as it
    does while it takes a window on or lets one go) would stop every X client with it: it is let go
    again and stopped a moment later until the server answers with it stopped."""
    manager = d.session.window_manager.pid

    def stopped():
        os.kill(manager, signal.SIGSTOP)
        if x_server_answers(d):
            return True
        os.kill(manager, signal.SIGCONT)
        return False

    wait_for("the window manager stopped while the X server answers", stopped, interval=0.5)
    try:
        hold()
    finally:
        os.kill(manager, signal.SIGCONT)


def check_held_up(d, own):
    """The prompt hidden and shown again in the other state while the window manager is held up, so
    that it hears of the hide only after the program has shown the window again: once it goes on,
    the prompt is full screen, then windowed again, as asked."""
    if not own:
        fail("no windowed prompt to compare with")
    choose_full_screen(d, False)
    d.hand_over(LONG_LINK)
    try:
        prompt_is(d, False, own)
        for fullscreen in (True, False):
            choose_full_screen(d, fullscreen)

            def hide_and_show():
                skip_prompt(d)
                d.hand_over(LONG_LINK)
                wait_for("the program to show the prompt again", lambda: d.control.visible(PROMPT), timeout=30)

            held_up(d, hide_and_show)
            prompt_is(d, fullscreen, own)
            check(True, f"hidden and shown {'full screen' if fullscreen else 'windowed'} while the window manager "
                        f"was held up, the prompt ends so")
    finally:
        skip_prompt(d)
        choose_full_screen(d, False)


def check_close(d):
    def send_close(title):
        # Sent once the desktop lists the window: a window shown again (its page loaded already) is
        # asked to close at once, and sway maps it a moment after the program shows it.
        d.window_id(title)
        return d.session.close_request(title)

    check_close_request(d.control, send_close, d.program)


def check_without_compositor(d):
    d.session.stop_compositor()
    d.control.must("show", MICRO)
    if not d.session.layer_windows:
        wait_for("the desktop to take the micro breath on", lambda: d.shown_id(TITLES[MICRO]),
                 explain=lambda: d.seen(MICRO))
    box = d.control.must("window", MICRO)
    corner = (box["x"] + 2, box["y"] + 2)
    colour = d.shows("the micro breath's corner showing the window beneath without a compositor", corner,
                     lambda c: close(c, BENEATH), MICRO)
    check(True, f"without a compositor its corner {corner} shows the window beneath ({colour})")


def check_restart(d, kept):
    d.stop_program()
    d.start_program()
    again = d.control.must("window", MICRO)
    check([again["x"], again["y"]] == [kept["x"], kept["y"]],
          f"after a restart the micro breath is where it was moved to ({again['x']}, {again['y']})")
    if d.session.layer_windows:
        # No window list shows a layer surface: the screen shows where it is.
        d.control.must("trigger", MICRO)
        box = wait_for("the micro breath shown", lambda: (lambda w: w["visible"] and w)(d.control.must("window", MICRO)))
        share = d.drawn_over_beneath("the micro breath drawn where it was moved to", box, MICRO)
        check(True, f"and is drawn there ({share:.0%} of it)")


class Matrix:
    """Each check's outcome; a failing check fails the test unless the desktop names it as one
    that does not hold there."""

    def __init__(self, session):
        self.session = session
        self.rows = []

    def run(self, name, action, d, *args):
        desktop.quiet = True
        d.patience = 10 if name in self.session.known else TIMEOUT
        try:
            value = action(d, *args)
            self.rows.append((name, True, ""))
            return value
        except (Failure, subprocess.TimeoutExpired):
            self.rows.append((name, False, self.session.known.get(name, "")))
            # What the screen last showed, kept beside the home's other files for a look.
            if d.last_shot and os.path.exists(d.last_shot):
                kept = os.path.join(d.home, f"failed {name}.ppm")
                shutil.copy(d.last_shot, kept)
                print(f"(the last screenshot before it failed: {kept})", flush=True)
            return None
        finally:
            desktop.quiet = False
            d.patience = TIMEOUT

    def not_tried(self, name, why):
        self.rows.append((name, False, self.session.known.get(name, why)))

    def report(self):
        unexpected = []
        print(f"matrix on {self.session.name}:", flush=True)
        for name, held, why in self.rows:
            known = name in self.session.known
            if held:
                print(f"  {name}: held" + (" (named as not holding here: the desktop's list is out of date)"
                                           if known else ""))
            else:
                print(f"  {name}: does not hold" + (f" ({why})" if known else " (UNEXPECTED)"))
                if not known:
                    unexpected.append(name)
        if unexpected:
            fail(f"on {self.session.name}, these checks failed: {', '.join(unexpected)}")


def run(options):
    home = tempfile.mkdtemp(prefix=f"tolvi-{options.desktop}-")
    env = private_env(home)
    os.makedirs(os.path.join(home, DATA_DIR))
    session = DESKTOPS[options.desktop](home, env)
    session.close_program, session.pointer_program = options.close, options.pointer
    d = Desktop(session, options, home, None)
    d.write_settings(False)
    matrix = Matrix(session)
    started = time.monotonic()
    try:
        session.start()
        d.env = session.env
        print(f"({session.name} started in {time.monotonic() - started:.1f}s)", flush=True)
        before = wait_for("the desktop's panels to be drawn", d.panels_drawn, interval=1) if session.has_tray else None
        d.start_program()
        if session.has_tray:
            matrix.run("tray", check_tray, d, before)
        # An X window, as the program's are, so that the two are stacked and focused alike.
        helper, helper_lines = start(["/usr/bin/python3", os.path.join(HERE, "beneath.py")], "beneath",
                                     dict(d.env, GDK_BACKEND="x11"))
        session.children.append(helper)
        helper_lines.expect(r"^beneath: ready")
        beneath = d.window_id("beneath")

        matrix.run("micro breath", check_micro_breath, d, beneath)
        matrix.run("micro breath drag", check_micro_breath_by_pointer, d, beneath)
        kept = matrix.run("position moved", move_micro_breath, d)
        matrix.run("notification", check_notification, d, beneath)
        matrix.run("card off the keyboard", check_card_off_the_keyboard, d, beneath, helper_lines)
        if session.backend == "wayland":
            matrix.not_tried("keyboard focus", sessions.NO_KEYS)
        else:
            matrix.run("keyboard focus", check_keyboard_focus, d)
        matrix.run("maximize", check_maximize, d)
        matrix.run("link", check_link, d)
        own = matrix.run("prompt", check_windowed_prompt, d)
        matrix.run("full screen", check_full_screen, d)
        matrix.run("windowed again", check_windowed_again, d, own)
        matrix.run("full screen and back", check_sequence, d, own)
        if session.window_manager:
            matrix.run("window manager held up", check_held_up, d, own)
        matrix.run("close", check_close, d)
        if session.compositor:
            matrix.run("without compositor", check_without_compositor, d)
        if kept:
            matrix.run("position", check_restart, d, kept)
        else:
            matrix.not_tried("position", "the window could not be moved")
    finally:
        if d.control:
            d.control.close()
        session.stop()
    print(f"(the test on {session.name} took {time.monotonic() - started:.1f}s)", flush=True)
    matrix.report()
    shutil.rmtree(home, ignore_errors=True)
    print(f"the program works on {session.name}", flush=True)


def as_unprivileged():
    """Runs this test again as UNPRIVILEGED, on a session bus of that user's: its exit status."""
    user = pwd.getpwnam(UNPRIVILEGED)
    command = ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}", "--clear-groups", "--",
               "dbus-run-session", "--", sys.executable, *sys.argv]
    env = {k: v for k, v in os.environ.items() if k != "DBUS_SESSION_BUS_ADDRESS"}
    env["TMPDIR"] = env["HOME"] = tempfile.mkdtemp(prefix="tolvi-unprivileged-")
    os.chown(env["TMPDIR"], user.pw_uid, user.pw_gid)
    try:
        return subprocess.run(command, env=env).returncode
    finally:
        shutil.rmtree(env["TMPDIR"], ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--desktop", required=True, choices=sorted(DESKTOPS))
    options = parse_paths(parser, program="the test build of the program", shipped="the program as shipped",
                          close="the close-request helper (X11)", pointer="the virtual pointer (Wayland)")
    if DESKTOPS[options.desktop].unprivileged and os.geteuid() == 0:
        sys.exit(as_unprivileged())
    run(options)


if __name__ == "__main__":
    main()
