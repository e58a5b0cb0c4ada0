#!/usr/bin/python3
"""The real program on the desktop stack: runs the test build of the program (the shipped one plus
a control channel, control_plugin.hpp) in a temporary home under Xvfb on a private session bus
(start it with `xvfb-run -a dbus-run-session -- python3 program_system_test.py --program …
--shipped … --close …`) and checks, reading the pages through the control channel:
  - each of the four windows shows its own view;
  - the shipped launcher, `tolvi`, loads none of the desktop's libraries, and neither it nor the
    program it starts carries the control channel;
  - a start-breathing link handed over by a second launch of the shipped launcher plays one round
    of Box Breath in the prompt window, with the orb on screen, stores the finished session and
    hides the prompt again;
  - the breath in starts on the orb's first drawn frame and is on screen for its whole 4 s, with
    the flat orb and with the 3D orb, whose shaders the software renderer builds from nothing (a
    shader cache of the test's own) as that frame is drawn;
  - a link with a preamble shows the notification window with its card, and Skip ends it;
  - the settings window, first shown after start-up, draws the settings page;
  - a close request hides the settings window and the program goes on;
  - on screen: the statistics section in the light theme (weekday letters readable, the streak
    card's emoji drawn as a colour glyph, nothing of the section under the caption buttons) and
    the windowed prompt with the 3D orb at the end of an inhale (the orb above the instruction).

Standard library only; the tray stand-in (sni_watcher.py) uses Debian's python3-gi."""
import argparse
import itertools
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.dont_write_bytecode = True  # nothing of the test's is written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import TIMEOUT, check, fail, parse_paths, pixel, private_env, screenshot, start, stop, wait_for  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
DATA_DIR = ".local/share/io.tolviapp.breathe.app"
PROGRAM = "tolvi-app"  # what the shipped launcher, `tolvi`, starts beside itself
DESKTOP_LIBRARIES = re.compile(
    r"lib(gtk|gdk|webkit|javascriptcore|soup|gio|glib|gobject|ayatana|sqlite|curl|sodium|archive|brotli|X11|wayland)")
PROMPT = "breathing_prompt"
# The settings page mounts its view at start; what it draws there waits for its window's first show.
IDLE_VIEWS = {"settings": ["settings"], "micro_breath_reminders": ["micro_breath_reminders"], PROMPT: [],
              "notification": ["notification"]}
BOX_BREATH = 2  # the built-in preset's id
LINK = "tolviapp-io://start-breathing?pattern=" + urllib.parse.quote(
    json.dumps({"Static": {"preset_id": BOX_BREATH, "countdown_seconds": 0.0, "rounds": 1}}, separators=(",", ":")),
    safe="")
PREAMBLE_LINK = LINK + "&notification=" + urllib.parse.quote(
    json.dumps({"notification_type": "BreathingPrompt", "duration": 30}, separators=(",", ":")), safe="")
CARD_STATE = """(() => ({
  cards: document.querySelectorAll('[data-testid="notification-card"]').length,
  countdown: (document.querySelector('[data-testid="preamble-countdown"]') || {}).innerText || null,
}))()"""
SKIP_CARD = """(() => {
  const skip = Array.from(document.querySelectorAll("button")).find((button) => button.textContent.trim().toLowerCase() === "skip");
  if (skip) skip.click();
  return Boolean(skip);
})()"""
# Onboarding done, no reminder of its own while the test runs, and the flat orb in a window (the
# 3D orb needs a GPU, full screen needs a window manager).
SETTINGS = {
    "pattern": {"Static": {"preset_id": 1, "countdown_seconds": 10.0, "rounds": 8}},
    "completed_onboarding": True,
    "scheduler": {"interval": {"mode": "fixed", "minutes": 240}},
    "micro_reminders": {"enabled": False, "interval_minutes": 240, "rounds": 4, "preset_id": None},
    "auto_pause": {"enabled": False},
    "launch_at_login": False,
    "visuals": {"fullscreen": False,
                "visualization": {"FlatOrbVisualization": {"orb_animation_mode": "Default", "orb_unevenness": 0}}},
}
# The orb's disc is the primary violet (#7350fc) at 90 % over the prompt's dark page, under the
# count's faint box; X shows the transparent window's pixels as over black, as no compositor runs.
ORB_COLOUR = (99, 70, 211)
ORB_TOLERANCE = 40
# A script's answer, once the page has mounted its view: its label as the bridge knows it, the
# views it shows, and whether the settings page (not the onboarding) is on. The theme is set by
# an effect of the outermost provider, which runs after the view's own (its event registrations),
# so once it is there the page listens.
PAGE_STATE = """(() => ({
  label: window.__TOLVI__ ? window.__TOLVI__.label : null,
  mounted: document.documentElement.hasAttribute("data-theme"),
  views: Array.from(document.querySelectorAll("[data-view]"), (element) => element.dataset.view),
  settings_page: document.querySelectorAll('[data-testid^="sidebar-group-"]').length > 0,
}))()"""
# Notes, from the frames of the page, the orb's first drawn frame (the one after the frame that first
# drew it: a frame's callbacks run once the frame before it is drawn; the 3D orb draws with its
# first WebGL draw into the canvas on the page), the count it showed, and the first frame with the
# hold after the breath in. This loop was asked for before the orb came, so in each frame it runs
# before the orb's own callbacks.
FIRST_BREATH = """(() => {
  const record = (window.__firstBreath = { drew: null, drawn: null, count: null, hold: null });
  const drawArrays = WebGL2RenderingContext.prototype.drawArrays;
  WebGL2RenderingContext.prototype.drawArrays = function (...args) {
    if (this.canvas.isConnected && record.drew === null) record.drew = performance.now();
    return drawArrays.apply(this, args);
  };
  let there = false;
  const frame = (time) => {
    const orb = document.querySelector(".breathing-orb");
    if (record.drawn === null) {
      if (orb && (orb.querySelector("canvas") ? record.drew !== null : there)) {
        record.drawn = time;
        record.count = orb.querySelector('[data-testid="orb-count"]').textContent;
      }
      there = Boolean(orb);
    } else if (/^hold$/i.test((document.querySelector('[data-testid="instruction"]') || {}).textContent || "")) {
      record.hold = time;
      return;
    }
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  return true;
})()"""
SESSION_STATE = """(() => {
  const instruction = document.querySelector('[data-testid="instruction"]');
  const disc = document.querySelector('[data-testid="orb-disc"]');
  const box = disc && disc.getBoundingClientRect();
  return {
    views: Array.from(document.querySelectorAll("[data-view]"), (element) => element.dataset.view),
    instruction: instruction ? instruction.innerText : null,
    orb: document.querySelectorAll('[data-testid="orb-disc"]').length,
    centre: box && [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)],
    count: (document.querySelector('[data-testid="orb-count"]') || {}).innerText || null,
  };
})()"""


class Control:
    """The program's control channel: one JSON request a line, one JSON answer a line."""

    def __init__(self, path, program):
        def connected():
            if program.poll() is not None:
                fail(f"the program ended with {program.returncode} before its control channel opened")
            connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                connection.connect(path)
                return connection
            except OSError:
                connection.close()
                return None

        self.socket = wait_for("the control channel to open", connected, interval=0.2)
        self.socket.settimeout(TIMEOUT)
        self.reader = self.socket.makefile("r", encoding="utf-8")
        self.ids = itertools.count(1)

    def ask(self, op, window, **fields):
        """(True, value) or (False, error text)."""
        number = self.tell(op, window, **fields)
        try:
            while True:
                line = self.reader.readline()
                if not line:
                    fail(f"the control channel closed while {op} {window} was asked")
                answer = json.loads(line)
                if answer.get("id") == number:
                    break
        except (OSError, socket.timeout) as error:
            fail(f"no answer to {op} {window} ({error})")
        return (True, answer.get("value")) if answer.get("ok") else (False, answer.get("error"))

    def tell(self, op, window, **fields):
        """Sends a request and gives its id; alone, for one whose answer may never come (a request
        that ends the program, which may exit before its answer is written)."""
        number = next(self.ids)
        try:
            self.socket.sendall((json.dumps({"id": number, "op": op, "window": window, **fields}) + "\n").encode())
        except OSError as error:
            fail(f"no answer to {op} {window} ({error})")
        return number

    def must(self, op, window, **fields):
        ok, value = self.ask(op, window, **fields)
        if not ok:
            fail(f"{op} {window}: {value}")
        return value

    def page(self, window, script):
        # WebKit has been seen to refuse reads of a script's result under load ("Unsupported
        # result type"), several in a row while a page that has just started loads on a busy
        # machine; the same script read again a moment later answers.
        deadline = time.monotonic() + TIMEOUT / 6
        while True:
            ok, value = self.ask("eval", window, script=script)
            if ok:
                return value
            if "Unsupported result type" not in str(value) or time.monotonic() > deadline:
                break
            print(f"(a read of the {window} page failed: {value}; read again)", flush=True)
            time.sleep(0.25)
        fail(f"eval {window}: {value}")

    def read(self, window, script):
        """The script's value, or None while the page cannot answer (its process gone, or the page
        being made again): for a wait_for."""
        ok, value = self.ask("eval", window, script=script)
        return value if ok else None

    def visible(self, window):
        return self.must("window", window)["visible"]

    def close(self):
        self.reader.close()
        self.socket.close()


def sessions(database):
    result = subprocess.run(["sqlite3", "-json", "-cmd", ".timeout 10000", database,
                             "SELECT completion_type, sequences FROM breath_session_stats"],
                            capture_output=True, text=True, timeout=TIMEOUT)
    if result.returncode != 0:
        return None
    return json.loads(result.stdout) if result.stdout.strip() else []


def mounted(state):
    return state if state["mounted"] else None


def breathing_in(state):
    return state if state["instruction"] == "INHALE" and state["orb"] == 1 else None


def near(colour, expected, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


def orb_share(shot, centre, radius=20):
    """The share of the pixels around `centre` that have the orb's colour (the orb's digit
    covers a few at the very centre)."""
    cx, cy = centre
    points = [(x, y) for x in range(cx - radius, cx + radius + 1, 4) for y in range(cy - radius, cy + radius + 1, 4)]
    matching = sum(near(pixel(shot, x, y), ORB_COLOUR, ORB_TOLERANCE) for x, y in points)
    return matching / len(points)


def orb_on_screen(control, home, centre):
    """Screenshots from the breath's second second on (the view fades in through the first, while
    the orb's count reads 5, then 4) until one shows the orb while the page says it breathes in:
    whether one did, and what each showed."""
    seen = []

    def shown():
        state = control.page(PROMPT, SESSION_STATE)
        if not breathing_in(state):
            return "over"
        if state["count"] in ("5", "4"):
            return None
        shot = screenshot(os.path.join(home, "prompt.ppm"))
        share = orb_share(shot, centre)
        after = control.page(PROMPT, SESSION_STATE)
        seen.append((state["count"], f"{share:.0%}", pixel(shot, *centre), after["instruction"]))
        return "shown" if share >= 0.5 and breathing_in(after) else None

    # The breath in lasts 4 s; a page that stops answering fails the wait instead of hanging.
    return wait_for("the orb to show or the breath in to end", shown, interval=0.05) == "shown", seen


def check_first_breath(control, orb):
    """After FIRST_BREATH was put into the prompt's page before its link: the breath in began on the
    orb's first drawn frame and lasted its 4 s from there."""
    record = wait_for(f"the hold after the breath in with the {orb}",
                      lambda: (lambda r: r if r and r["hold"] is not None else None)(
                          control.page(PROMPT, "window.__firstBreath || null")), timeout=TIMEOUT + 10)
    shown = record["hold"] - record["drawn"]
    # A 4 s phase's count reads 5 at its first instant only.
    check(record["count"] == "5" and shown >= 4000,
          f"the breath in starts on the {orb}'s first drawn frame (its count then: {record['count']}) and is on "
          f"screen for its 4 s ({shown:.0f} ms to the hold)")


def check_views(control):
    for label, views in IDLE_VIEWS.items():
        state = wait_for(f"the {label} page to mount its view",
                         lambda label=label: mounted(control.page(label, PAGE_STATE)))
        check(state["label"] == label and state["views"] == views,
              f"the {label} window shows its own view ({state['label']}: {state['views']})")
        check(control.visible(label) is False, f"the {label} window is hidden after start-up")


def hand_over(options, env, home, link):
    """A second launch of the shipped program with `link`, which hands it to the running one."""
    return subprocess.run([options.shipped, link], env=env, cwd=home, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=TIMEOUT)


def check_start_breathing_link(control, options, env, home):
    database = os.path.join(home, DATA_DIR, "tolvi.db")
    check(sessions(database) == [], "no session is stored before the link")
    control.page(PROMPT, FIRST_BREATH)
    second = hand_over(options, env, home, LINK)
    check(second.returncode == 0,
          f"a second launch of the shipped launcher with the link exits with 0 ({second.returncode}: {second.stdout}{second.stderr})")

    wait_for("the prompt window to show", lambda: control.visible(PROMPT), ok="the prompt window is shown")
    state = wait_for("the prompt to breathe in", lambda: breathing_in(control.page(PROMPT, SESSION_STATE)))
    check(state["views"] == [PROMPT], f"the prompt window plays in its own view ({state['views']})")
    window = control.must("window", PROMPT)
    # The orb's box ends above the instruction, so the orb sits above the window's centre.
    centre = (window["x"] + state["centre"][0], window["y"] + state["centre"][1])
    shown, seen = orb_on_screen(control, home, centre)
    check(shown, f"a screenshot mid-inhale shows the orb's colour at the orb's centre {centre} "
                 f"(each shot's count, share near {ORB_COLOUR}, centre pixel, phase after: {seen})")
    check_first_breath(control, "flat orb")

    # One round of four 4 s phases, then the record and the close.
    stored = wait_for("a session row in tolvi.db", lambda: sessions(database), timeout=TIMEOUT + 16, interval=0.5)
    check(len(stored) == 1 and stored[0]["completion_type"] == "finished",
          f"one finished session is stored ({[row['completion_type'] for row in stored]})")
    phases = [(phase["phase_type"], phase["duration_ms"]) for sequence in json.loads(stored[0]["sequences"])
              for phase in sequence["phases"]]
    check(phases == [("inhale", 4000), ("hold-in", 4000), ("exhale", 4000), ("hold-out", 4000)],
          f"it is one round of Box Breath with no countdown ({phases})")
    wait_for("the prompt window to hide", lambda: not control.visible(PROMPT), ok="the prompt closes again")


def check_preamble_link(control, options, env, home):
    second = hand_over(options, env, home, PREAMBLE_LINK)
    check(second.returncode == 0, f"a second launch with a preamble link exits with 0 ({second.returncode})")
    wait_for("the notification window to show", lambda: control.visible("notification"),
             ok="the notification window is shown")
    state = wait_for("the notification card to count down",
                     lambda: (lambda s: s if s["cards"] == 1 and s["countdown"] else None)(control.page("notification", CARD_STATE)))
    check(state["countdown"].startswith("00:2"), f"the card counts down from its 30 s ({state['countdown']})")
    check(control.page("notification", SKIP_CARD), "the card offers Skip")
    wait_for("the notification window to hide", lambda: not control.visible("notification"),
             ok="Skip ends the preamble and hides the notification window")
    check(control.visible(PROMPT) is False, "and no prompt follows a skipped preamble")


# The section column: the element that scrolls the section's heading.
SECTION_COLUMN = """(() => {
  let element = document.querySelector("h1");
  while (element && !["auto", "scroll"].includes(getComputedStyle(element).overflowY)) element = element.parentElement;
  return element;
})()"""
STATISTICS_STATE = """(() => {
  const rect = (element) => {
    const r = element.getBoundingClientRect();
    return { left: Math.round(r.left), top: Math.round(r.top), right: Math.round(r.right), bottom: Math.round(r.bottom) };
  };
  const status = document.querySelector('[data-testid="streak-status"]');
  const headline = document.querySelector('[data-testid="chart-headline"]');
  if (!status || !headline || document.fonts.status !== "loaded" || !/\\p{Extended_Pictographic}/u.test(status.textContent)) return null;
  const text = status.firstChild;
  const emoji = document.createRange();
  emoji.setStart(text, text.textContent.search(/\\p{Extended_Pictographic}/u));
  emoji.setEnd(text, text.textContent.length);
  const letters = Array.from(document.querySelectorAll('[data-testid="streak-day"]'))
    .filter((day) => day.querySelector('[data-entry="none"]'))
    .map((day) => rect(day.lastElementChild));
  return {
    theme: document.documentElement.dataset.theme,
    status: status.textContent,
    emoji: rect(emoji),
    letters,
    buttons: rect(document.querySelector('[data-slot="caption-buttons"]')),
    column: rect(""" + SECTION_COLUMN + """),
  };
})()"""
OPEN_STATISTICS = """(() => {
  const entry = Array.from(document.querySelectorAll('nav[aria-label="Settings sections"] li button'))
    .find((button) => button.textContent === "Statistics");
  if (entry) entry.click();
  return Boolean(entry);
})()"""
SCROLL_SECTION_COLUMN = """(() => {
  const column = """ + SECTION_COLUMN + """;
  column.scrollTop = column.scrollHeight;
  return column.scrollTop;
})()"""


def until_drawn(what, probe, timeout=10):
    """Calls probe, which takes a screenshot and returns (passed, detail), until it passes or
    `timeout` seconds are over; returns the last detail either way (the caller checks it)."""
    deadline = time.monotonic() + timeout
    while True:
        passed, detail = probe()
        if passed or time.monotonic() > deadline:
            if not passed:
                print(f"(no screenshot within {timeout}s showed {what} as expected)", flush=True)
            return detail
        time.sleep(0.2)


def on_screen(window, box):
    return {key: box[key] + (window["x"] if key in ("left", "right") else window["y"]) for key in box}


def pixels_in(shot, box):
    return [pixel(shot, x, y) for y in range(box["top"], box["bottom"]) for x in range(box["left"], box["right"])]


def check_desktop_identity(watcher_lines, options):
    """What a desktop reads to show the program: the tray's picture by an icon name in a theme path
    (the file a host looks for there exists), and the windows' class that ties them to the
    desktop entry, which shows the program's name and icon."""
    resources = os.path.join(os.path.dirname(os.path.realpath(options.program)), "resources")
    icon = watcher_lines.expect(r"^watcher: icon \S+ \S+ name=(\S*) theme=(\S*)").groups()
    check(icon == ("tray_icon_osx", resources) and os.path.isfile(os.path.join(resources, "tray_icon_osx.png")),
          f"the tray's picture is named as an icon of the resource folder ({icon})")

    with open(os.path.join(resources, "io.tolviapp.breathe.app.desktop")) as f:
        entry_class = next(line.split("=", 1)[1].strip() for line in f if line.startswith("StartupWMClass="))
    shown = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], capture_output=True, text=True,
                           timeout=TIMEOUT).stdout.split()
    classes = {subprocess.run(["xprop", "-id", window, "WM_CLASS"], capture_output=True, text=True,
                              timeout=TIMEOUT).stdout.strip() for window in shown}
    check(bool(shown) and classes == {f'WM_CLASS(STRING) = "{entry_class}", "{entry_class}"'},
          f"the windows' class is the desktop entry's StartupWMClass {entry_class} ({classes})")


def check_statistics_on_screen(control, home):
    control.must("show", "settings")
    wait_for("the settings window to show", lambda: control.visible("settings"))
    # The settings page draws its sections when its window is first shown: its sidebar comes a moment later.
    wait_for("the sidebar's Statistics entry", lambda: control.page("settings", OPEN_STATISTICS),
             ok="the sidebar has a Statistics entry")
    state = wait_for("the statistics section with its streak card and fonts",
                     lambda: control.page("settings", STATISTICS_STATE))
    check(state["theme"] == "light", f"the settings window follows the desktop's light theme ({state['theme']})")
    window = control.must("window", "settings")

    # The web view draws a moment after the page has the section: screenshots until one shows it.
    def drawn():
        shot = screenshot(os.path.join(home, "statistics.ppm"))
        # White letters at half strength on the light card would be nearly invisible.
        faint = [box for box in state["letters"]
                 if min(sum(colour) for colour in pixels_in(shot, on_screen(window, box))) > 3 * 200]
        # A missing glyph is drawn as a box in the text's grey; the emoji font draws it in colour.
        colours = pixels_in(shot, on_screen(window, state["emoji"]))
        colourful = sum(max(colour) - min(colour) > 80 for colour in colours)
        return bool(state["letters"]) and not faint and colourful >= 10, (faint, colourful, len(colours))

    faint, colourful, emoji_pixels = until_drawn("the statistics section", drawn)
    check(not faint, f"the weekday letters are drawn dark on the light card ({len(state['letters'])} letters)")
    check(colourful >= 10, f"the streak card's emoji ({state['status']!r}) renders as a colour glyph "
                           f"({colourful} coloured pixels of {emoji_pixels})")

    # Scrolled to its end, the section column still keeps clear of the caption buttons: the band
    # beside them, above the column, shows the form's plain background.
    buttons, column = state["buttons"], state["column"]
    # The band beside the caption buttons across their lower edge (the form's frame is above it),
    # and a strip of the column's content below it.
    band = on_screen(window, {"left": column["left"] + 8, "right": buttons["left"] - 8,
                              "top": buttons["bottom"] - 12, "bottom": buttons["bottom"] + 12})
    strip = on_screen(window, {"left": column["left"], "right": column["right"],
                               "top": buttons["bottom"] + 12, "bottom": buttons["bottom"] + 132})
    unscrolled = pixels_in(screenshot(os.path.join(home, "statistics-scrolled.ppm")), strip)
    check(control.page("settings", SCROLL_SECTION_COLUMN) > 0, "the statistics section scrolls")

    # The scrolled column is drawn a frame later: a plain band means something only once the
    # column's own strip shows the scroll.
    def scrolled():
        shot = screenshot(os.path.join(home, "statistics-scrolled.ppm"))
        return pixels_in(shot, strip) != unscrolled, shot

    shot = until_drawn("the scrolled statistics section", scrolled)
    colours = pixels_in(shot, band)
    spread = max(max(c[i] for c in colours) - min(c[i] for c in colours) for i in range(3))
    check(spread <= 24, f"nothing of the scrolled section shows beside the caption buttons (spread {spread} in {band})")
    check(column["top"] >= buttons["bottom"], f"the section column starts below the caption buttons ({column}, {buttons})")


PROMPT_LAYOUT = """(() => {
  const instruction = document.querySelector('[data-testid="instruction"]');
  const count = document.querySelector('[data-testid="orb-count"]');
  if (!instruction) return null;
  const r = instruction.getBoundingClientRect();
  return {
    instruction: instruction.innerText,
    count: count ? count.innerText : null,
    canvas: document.querySelectorAll('[data-testid="orb-canvas"]').length,
    top: Math.round(r.top),
  };
})()"""
USE_3D_ORB = """(() => {
  window.__orbSaved = null;
  const bridge = window.__TOLVI__;
  bridge.invoke("load_settings", {})
    .then((settings) => bridge.invoke("save_settings",
      { newSettings: { ...settings, visuals: { fullscreen: false, visualization: { Orb3DVisualization: {} } } } }))
    .then(() => { window.__orbSaved = "saved"; }, (error) => { window.__orbSaved = String(error); });
  return true;
})()"""
# Hides the texts, then marks when the page has drawn two frames without them.
HIDE_TEXTS = """(() => {
  for (const id of ["instruction", "round-counter", "orb-count"]) {
    const element = document.querySelector(`[data-testid="${id}"]`);
    if (element) element.style.visibility = "hidden";
  }
  window.__textsHidden = false;
  requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(() => { window.__textsHidden = true; })));
  return true;
})()"""
PRESS_SKIP = """(() => {
  const skip = Array.from(document.querySelectorAll("button")).find((button) => button.textContent === "Skip");
  if (skip) skip.click();
  return Boolean(skip);
})()"""


def check_3d_orb_on_screen(control, options, env, home):
    control.page("settings", USE_3D_ORB)
    saved = wait_for("the 3D orb setting to be saved", lambda: control.page("settings", "window.__orbSaved"))
    check(saved == "saved", f"the settings page saves the 3D orb ({saved})")
    control.page(PROMPT, FIRST_BREATH)
    second = hand_over(options, env, home, LINK)
    check(second.returncode == 0, f"a second link is handed over ({second.returncode})")
    wait_for("the prompt window to show again", lambda: control.visible(PROMPT))
    # Box Breath's inhale lasts 4 s; its count reads 1 in the inhale's last second.

    def inhale_ending():
        state = control.page(PROMPT, PROMPT_LAYOUT)
        return state if state and state["instruction"] == "INHALE" and state["count"] == "1" else None

    layout = wait_for("the last second of the inhale", inhale_ending, interval=0.05)
    check(layout["canvas"] == 1, "the prompt draws the 3D orb (WebGL2 in the web view)")
    # The texts are hidden (their boxes stay), so that only the orb differs from the page. Box
    # Breath holds after the inhale at the orb's full size, so the hold may have begun by then.
    control.page(PROMPT, HIDE_TEXTS)
    wait_for("the prompt to draw without its texts", lambda: control.page(PROMPT, "window.__textsHidden"),
             interval=0.02)
    shot = screenshot(os.path.join(home, "prompt-3d.ppm"))
    window = control.must("window", PROMPT)
    x = window["x"] + window["width"] // 2
    # The prompt's dark page near its bottom edge, below the buttons' row.
    background = pixel(shot, window["x"] + window["width"] // 2, window["y"] + window["height"] - 8)
    column = [(y, pixel(shot, x, y)) for y in range(window["y"], window["y"] + window["height"])]
    orb_rows = [y for y, colour in column if not near(colour, background, 60) and colour[2] > colour[1]]
    instruction_top = window["y"] + layout["top"]
    check(len(orb_rows) > 100 and max(orb_rows) < instruction_top,
          f"at the end of the inhale the orb ends above the instruction ({len(orb_rows)} orb rows, lowest "
          f"{max(orb_rows, default=None)}, instruction from {instruction_top})")
    check_first_breath(control, "3D orb")
    check(control.page(PROMPT, PRESS_SKIP), "the prompt has a Skip button")
    wait_for("the prompt window to hide after Skip", lambda: not control.visible(PROMPT), ok="Skip closes the prompt")


# The settings page as the user leaves it: its section's heading and whether each group is open.
NAVIGATION = """(() => {
  const heading = document.querySelector('[data-testid="settings-form"] h1');
  const groups = Array.from(document.querySelectorAll('[data-testid^="sidebar-group-"] > button[aria-expanded]'));
  return heading && {
    heading: heading.textContent,
    collapsed: groups.filter((b) => b.getAttribute("aria-expanded") === "false").map((b) => b.textContent),
  };
})()"""
COLLAPSE_SCHEDULE = """(() => {
  const group = document.querySelector('[data-testid="sidebar-group-schedule"] > button[aria-expanded]');
  if (group) group.click();
  return Boolean(group);
})()"""
CLOSE_SETTINGS = 'window.__TOLVI__.invoke("plugin:window|close", {}), true'


def check_settings_page_made_again(control, options, env, home):
    """A settings page left at rest is made again after a prompt, as the other pages are, and its
    window then shows what the user left there."""
    if not control.visible("settings"):
        control.must("show", "settings")
    wait_for("the statistics section", lambda: (control.page("settings", NAVIGATION) or {}).get("heading") == "Statistics")
    check(control.page("settings", COLLAPSE_SCHEDULE), "the sidebar's Schedule group collapses")
    left = wait_for("the collapsed group", lambda: (lambda n: n if n and n["collapsed"] else None)(
        control.page("settings", NAVIGATION)))
    control.page("settings", "window.__pageBeforeThePrompt = true")
    control.page("settings", CLOSE_SETTINGS)
    wait_for("the settings window to hide", lambda: not control.visible("settings"))
    linked = hand_over(options, env, home, LINK)
    check(linked.returncode == 0, f"a link is handed over ({linked.returncode})")
    wait_for("the prompt window to show", lambda: control.visible(PROMPT))
    wait_for("the prompt's Skip", lambda: control.page(PROMPT, PRESS_SKIP))
    wait_for("the prompt window to hide", lambda: not control.visible(PROMPT))
    wait_for("the settings page to be made again",
             lambda: control.page("settings", "window.__pageBeforeThePrompt !== true && Boolean(window.__TOLVI__)"),
             ok="after the prompt, the hidden settings page is made again")
    control.must("show", "settings")
    shown = wait_for("the settings page", lambda: control.page("settings", NAVIGATION))
    check(shown == left, f"and shows the section and the groups as they were left ({shown})")


def check_close_request(control, send_close, program):
    """`send_close(title)` sends the desktop's close request: (whether it went, why not)."""
    control.must("show", "settings")
    wait_for("the settings window to show", lambda: control.visible("settings"), ok="the settings window is shown")
    # The settings arrive through the bridge a moment after the view mounts.
    wait_for("the settings window to show the settings page, not the onboarding",
             lambda: control.page("settings", PAGE_STATE)["settings_page"],
             ok="onboarding done, the settings window shows the settings page")
    sent, why = send_close("Tolvi")
    check(sent, f"the settings window gets a close request ({why})")
    wait_for("the settings window to hide", lambda: not control.visible("settings"),
             ok="a close request hides the settings window")
    check(program.poll() is None, "the program goes on after the close request")
    # The pages are made again a second after the last prompt closed, once no window shows: the
    # hidden settings page may be a new one, which draws its view once its window is shown.
    control.must("show", "settings")
    state = wait_for("the settings page shown again",
                     lambda: (lambda s: s if s and s["settings_page"] else None)(control.read("settings", PAGE_STATE)))
    check(state["views"] == ["settings"], "and the settings page is still there to show again")
    control.page("settings", CLOSE_SETTINGS)
    wait_for("the settings window to hide again", lambda: not control.visible("settings"))


def check_shipped_program_has_no_seam(shipped):
    """`shipped` is the launcher; the program it starts is beside it."""
    for path in (shipped, os.path.join(os.path.dirname(shipped), PROGRAM)):
        with open(path, "rb") as f:
            image = f.read()
        found = [name for name in (b"system-test-control", b"tolvi-control.sock", b"evaluate_script") if name in image]
        check(not found, f"the shipped {os.path.basename(path)} carries none of the test's control channel ({found})")


def check_launcher_loads_no_desktop(shipped):
    """What makes a hand-over quick: the launcher loads none of the program's heavy libraries."""
    listed = subprocess.run(["ldd", shipped], capture_output=True, text=True, timeout=TIMEOUT, check=True).stdout
    loaded = [line.split()[0] for line in listed.splitlines() if line.strip()]
    heavy = [name for name in loaded if DESKTOP_LIBRARIES.match(name)]
    check(not heavy, f"the launcher loads {len(loaded)} libraries, none of the desktop's ({heavy or loaded})")


def main():
    options = parse_paths(argparse.ArgumentParser(), program="the test build of the program",
                          shipped="the program as shipped", close="the close-request helper")

    check_shipped_program_has_no_seam(options.shipped)
    check_launcher_loads_no_desktop(options.shipped)

    home = tempfile.mkdtemp(prefix="tolvi-program-")
    env = private_env(home)
    # Mesa keeps its shader cache in the home of the user's password entry, not in $HOME: one of the
    # test's own starts empty, so that the 3D orb's first frame waits for its shaders to be built.
    env["MESA_SHADER_CACHE_DIR"] = os.path.join(home, ".cache", "mesa_shader_cache")
    os.makedirs(env["MESA_SHADER_CACHE_DIR"])  # Mesa makes no missing parent, and then keeps no cache
    os.makedirs(os.path.join(home, DATA_DIR))
    with open(os.path.join(home, DATA_DIR, "settings.json"), "w") as f:
        json.dump(SETTINGS, f)

    watcher, watcher_lines = start(["/usr/bin/python3", os.path.join(HERE, "sni_watcher.py")], "watcher", env)
    program = control = None
    try:
        watcher_lines.expect(r"^watcher: ready")
        started = time.monotonic()
        program, program_lines = start([options.program], "program", env, stdin=subprocess.DEVNULL, cwd=home)
        control = Control(os.path.join(env["XDG_RUNTIME_DIR"], "tolvi-control.sock"), program)
        check_views(control)
        print(f"(the pages were up {time.monotonic() - started:.1f}s after the start)", flush=True)
        check_start_breathing_link(control, options, env, home)
        check_preamble_link(control, options, env, home)
        check_statistics_on_screen(control, home)
        check_desktop_identity(watcher_lines, options)
        check("GDK backend x11" in "\n".join(program_lines.seen) and
              not any("asks for native Wayland" in line for line in program_lines.seen),
              "the log names the backend in use, without a warning when the environment leaves it to the program")
        check_3d_orb_on_screen(control, options, env, home)
        check_settings_page_made_again(control, options, env, home)

        def send_close(title):
            sent = subprocess.run([options.close, title], env=env, capture_output=True, text=True, timeout=TIMEOUT)
            return sent.returncode == 0, sent.stderr.strip()

        check_close_request(control, send_close, program)
    finally:
        if control:
            control.close()
        for child in (program, watcher):
            stop(child)
    shutil.rmtree(home, ignore_errors=True)
    print("the program works on the desktop", flush=True)


if __name__ == "__main__":
    main()
