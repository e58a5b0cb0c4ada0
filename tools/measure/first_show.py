#!/usr/bin/env python3
"""First shows: from a request to the first frame that draws the view's content.

A request is what a person does: the tray's Settings item, a start-breathing link (the `tolvi`
launcher, which a click on a link starts, hands it over), a reminder, the onboarding's buttons. The view's content is what its window is
there for, not a blank or a placeholder: the active section of the settings page, the prompt, the
notification card, the micro breath's orb, each onboarding step's own part. The frame is the first
animation frame in which that content is on the page and not wholly transparent (its text, images,
SVG shapes or canvas, or the orb itself); the page paints it right after. Both ends are wall-clock
times on this machine: the request's taken here as it is made (the onboarding's clicks in the page),
the frame's by the page.

Each run starts the test build of the program (its control channel, tests/system/control_plugin.hpp)
twice, under openbox on an Xvfb of its own, on a private bus in a temporary home:
  - once set up, with its pages loaded and settled: the settings window from the tray, the micro
    breath as a reminder opens it, the notification card and the prompt from links. Closing the
    prompt makes the pages again in a new web process; once the new pages have loaded and settled,
    the same four again ("after a renewal");
  - once as a first start, into the onboarding: its first show (from the log line "onboarding
    started", just before the program shows the window) and each step to the next, from the click
    on "Get started", "Next" or "Start Tolvi" to the next step's first frame. The flow lets one
    step leave completely (0.38 s) before the next enters; beside each step's time stands the
    longest wait for a frame on the way, which tells a fade seen from one that showed nothing.
A link's time counts the launch of the shipped launcher that hands it over, as a click on a link
runs it; the time from its hand-over (the log line "deep link received") is given beside. It prints
each run and the medians (--first-show N: N runs, 5 by default), with the machine's load.
Run it through scripts/measure --first-show [N], which builds the release programs first.
"""
import argparse
import contextlib
import datetime
import json
import os
import pathlib
import re
import socket
import statistics
import subprocess
import sys
import threading
import time
import urllib.parse

sys.dont_write_bytecode = True  # nothing is written beside the tools
import startup_memory  # noqa: E402  the private session of the memory runs

TIMEOUT = 20.0
# How long the program is left to settle after one show before the next is asked for: a person
# does not open a window in the moment another has just closed.
BETWEEN_SHOWS = 2.0
# Before a click on the onboarding: the step has entered and been read.
BETWEEN_STEPS = 1.5
MOUNTED = 'document.documentElement.hasAttribute("data-theme")'
# Set on every page before the prompt closes: a page without it is one made again since.
MARK_PAGE = "window.__tolviEarlierPage = true"
EARLIER_PAGE = "window.__tolviEarlierPage === true"
CLOSE_PROMPT = 'window.__TOLVI__.invoke("close_prompt", {window: "%s"}), null'
CLOSE_SETTINGS = 'window.__TOLVI__.invoke("plugin:window|close", { label: window.__TOLVI__.label }), null'
PRESS = """(() => {
  const button = Array.from(document.querySelectorAll("button")).find((b) => b.innerText.trim().toLowerCase() === %s.toLowerCase());
  if (!button) return null;
  const at = performance.timeOrigin + performance.now();
  button.click();
  return at;
})()"""
PROMPT_LINK = "tolviapp-io://start-breathing"
NOTIFICATION_LINK = "tolviapp-io://start-breathing?notification=" + urllib.parse.quote(
    json.dumps({"notification_type": "BreathingPrompt", "duration": 30}, separators=(",", ":")), safe="")
LOG_TIME = re.compile(r"^\[(\d{4}-\d\d-\d\d)\]\[(\d\d:\d\d:\d\d\.\d{3})\]")
SET_UP = ('{"pattern":{"Static":{"preset_id":1,"countdown_seconds":10.0,"rounds":8}},'
          '"scheduler":{"interval":{"mode":"fixed","minutes":45}},"completed_onboarding":true}')

# Where each view's content is: the element whose contentful parts count (the last one on the page,
# for a view that keeps a leaving one while the next comes), and whether the element itself counts.
CONTENT = {
    "settings": ('[data-testid="section"]', False),
    "micro_breath_reminders": ('[data-testid="micro-orb"]', True),
    "notification": ('[data-testid="notification-card"]', False),
    "breathing_prompt": ('[data-testid="prompt-content"]', False),
}
STEPS = (("splash", "Get started", "pattern"), ("pattern", "Next", "reminder"),
         ("reminder", "Next", "launch-at-login"), ("launch-at-login", "Next", "summary"),
         ("summary", "Start Tolvi", "welcome"))
STEP_LEAVES_MS = 380

# Looks at every animation frame from now on for the content, and keeps the time of each frame up to
# the first that has it, and that one's.
WATCH = """(() => {
  const [selector, itself] = %s;
  const graphics = new Set(["path", "circle", "ellipse", "rect", "line", "polyline", "polygon", "text", "use", "image"]);
  const shown = (element) => {
    const box = element.getBoundingClientRect();
    if (box.width <= 0 || box.height <= 0 || box.bottom <= 0 || box.right <= 0 || box.top >= innerHeight
        || box.left >= innerWidth) return false;
    if (getComputedStyle(element).visibility === "hidden") return false;
    for (let at = element; at; at = at.parentElement) if (Number(getComputedStyle(at).opacity) === 0) return false;
    return true;
  };
  const contentful = (root) => {
    if (itself) return shown(root);
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
    for (let node = walker.currentNode; node; node = walker.nextNode()) {
      if (node.nodeType === Node.TEXT_NODE) {
        if (node.data.trim() && shown(node.parentElement)) return true;
      } else if (["IMG", "CANVAS", "VIDEO"].includes(node.tagName) || graphics.has(node.localName)) {
        if (shown(node)) return true;
      }
    }
    return false;
  };
  const watch = (window.__tolviFirstFrame = { drawn: null, frames: [] });
  const frame = (time) => {
    watch.frames.push(Math.round(performance.timeOrigin + time));
    const found = document.querySelectorAll(selector);
    const root = found[found.length - 1];
    if (root && contentful(root)) {
      watch.drawn = performance.timeOrigin + time;
      return;
    }
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  return true;
})()"""
WATCHED = "window.__tolviFirstFrame"


class Control:
    """The test build's control channel: one JSON request a line, one JSON answer a line."""

    def __init__(self, path, program=None, timeout=TIMEOUT):
        """Connects once the program has opened the channel at `path`; gives up when `program`
        ends first or `timeout` seconds have passed."""
        deadline = time.monotonic() + timeout
        while True:
            if program and program.poll() is not None:
                raise RuntimeError(f"the program ended with {program.returncode}")
            self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                self.socket.connect(str(path))
                break
            except OSError:
                self.socket.close()
                if time.monotonic() > deadline:
                    raise RuntimeError("the control channel did not open")
                time.sleep(0.1)
        self.socket.settimeout(TIMEOUT)
        self.reader = self.socket.makefile("r", encoding="utf-8")
        self.number = 0

    def ask(self, op, window, **fields):
        self.number += 1
        self.socket.sendall((json.dumps({"id": self.number, "op": op, "window": window, **fields}) + "\n").encode())
        while True:
            answer = json.loads(self.reader.readline())
            if answer.get("id") == self.number:
                break
        if not answer.get("ok"):
            raise RuntimeError(f"{op} {window}: {answer.get('error')}")
        return answer.get("value")

    def until(self, what, window, script, timeout=TIMEOUT):
        """The script's value in that page once it is truthy."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                value = self.ask("eval", window, script=script)
            except RuntimeError:  # the page is being made again
                value = None
            if value:
                return value
            if time.monotonic() > deadline:
                raise RuntimeError(f"no {what} within {timeout} s")
            time.sleep(0.02)

    def close(self):
        self.reader.close()
        self.socket.close()


class LogLines:
    """The program's output lines, kept as they come, so a test can wait for one."""

    def __init__(self, stream):
        self.lines = []
        self.changed = threading.Condition()
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            with self.changed:
                self.lines.append(line.rstrip())
                self.changed.notify_all()

    def wait_for(self, text, after=0):
        """The first line from index `after` on that contains `text`, and its index."""
        deadline = time.monotonic() + TIMEOUT
        with self.changed:
            while True:
                for index in range(after, len(self.lines)):
                    if text in self.lines[index]:
                        return index, self.lines[index]
                left = deadline - time.monotonic()
                if left <= 0:
                    raise RuntimeError(f"no log line with {text!r}")
                self.changed.wait(left)


def log_time(line):
    """The wall-clock time a log line was written (its local-time stamp), in seconds."""
    found = LOG_TIME.match(line)
    if not found:
        raise RuntimeError(f"no time stamp in {line!r}")
    stamp = datetime.datetime.strptime(" ".join(found.groups()), "%Y-%m-%d %H:%M:%S.%f")
    return stamp.timestamp()


def watch(control, window, content):
    control.ask("eval", window, script=WATCH % json.dumps(list(content)))


def drawn(control, window, what):
    """When the content was first drawn, wall-clock seconds."""
    seen = control.until(what, window, f"{WATCHED} && {WATCHED}.drawn !== null && {WATCHED}")
    return seen["drawn"] / 1000


class Program:
    """One start of the test build in a private session, with its log and its control channel."""

    def __init__(self, options, env, home, prefix=()):
        """`prefix`: a command that starts the program (taskset, to pin it to some cores)."""
        self.options, self.env, self.home = options, env, home
        self.process = subprocess.Popen([*prefix, options.program], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        text=True, env=env, cwd=home)
        self.log = LogLines(self.process.stdout)
        self.log.wait_for("schedulers started")
        self.control = Control(pathlib.Path(env["XDG_RUNTIME_DIR"]) / "tolvi-control.sock", self.process)

    def hand_over(self, link):
        """Runs the shipped launcher with the link, as the desktop does for a click on it."""
        subprocess.run([self.options.shipped, link], env=self.env, cwd=self.home, stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=TIMEOUT, check=True)

    def pages_loaded(self):
        for label in CONTENT:
            self.control.until(f"{label} page", label, MOUNTED)

    def stop(self, failed=False):
        if failed:
            print("the program's last lines:\n  " + "\n  ".join(self.log.lines[-30:]), file=sys.stderr)
        self.control.close()
        self.process.terminate()
        self.process.wait(timeout=10)


def show(program, label, request, end=None, handed_over=False):
    """Milliseconds from the request to the first frame drawing the window's content, and for a link
    how many of them the second launch took to hand it over; then `end`."""
    watch(program.control, label, CONTENT[label])
    seen = len(program.log.lines)
    asked = time.time()
    request()
    at = drawn(program.control, label, f"{label} drawn")
    handed = None
    if handed_over:
        _, line = program.log.wait_for("deep link received", seen)
        handed = (log_time(line) - asked) * 1000
    if end:
        end()
    time.sleep(BETWEEN_SHOWS)
    return (at - asked) * 1000, handed


def one_round(program):
    """The four first shows, each from what a person does; the prompt, closed last, renews the pages."""
    control = program.control

    def close_settings():
        control.ask("eval", "settings", script=CLOSE_SETTINGS)

    def end_micro_breath():
        control.ask("eval", "micro_breath_reminders", script=CLOSE_PROMPT % "MicroBreath")
        program.log.wait_for("prompt closed window=micro_breath_reminders", seen)

    def skip_card():
        control.until("the card's Skip", "notification", PRESS % json.dumps("Skip"))

    def close_prompt():
        for label in CONTENT:
            control.ask("eval", label, script=MARK_PAGE)
        control.ask("eval", "breathing_prompt", script=CLOSE_PROMPT % "BreathingPrompt")

    seen = len(program.log.lines)
    return {
        "settings": show(program, "settings", lambda: control.ask("tray", "", item="settings"), close_settings),
        "micro_breath_reminders": show(program, "micro_breath_reminders",
                                       lambda: control.ask("trigger", "micro_breath_reminders"), end_micro_breath),
        "notification": show(program, "notification", lambda: program.hand_over(NOTIFICATION_LINK), skip_card, True),
        "breathing_prompt": show(program, "breathing_prompt", lambda: program.hand_over(PROMPT_LINK), close_prompt,
                                 True),
    }


def renewed(program, settle):
    """Returns once every page was made again, has loaded, and the program has settled."""
    for label in CONTENT:
        program.control.until(f"a new {label} page", label, f"!({EARLIER_PAGE}) && {MOUNTED}", timeout=60)
    time.sleep(settle)


def onboarding(program):
    """The onboarding's first show and each step to the next: (first show ms, [(step, click to drawn ms,
    the longest wait for a frame on the way, ms)])."""
    control = program.control
    control.until("the settings page", "settings", MOUNTED)
    watch(control, "settings", ('[data-step="splash"]', False))
    _, line = program.log.wait_for("onboarding started")
    at = drawn(control, "settings", "the splash step")
    first = (at - log_time(line)) * 1000
    # "Get started" comes 3.3 s after the splash.
    time.sleep(3.5)
    steps = []
    for step, button, following in STEPS:
        watch(control, "settings", (f'[data-step="{following}"]', False))
        clicked = control.ask("eval", "settings", script=PRESS % json.dumps(button))
        if clicked is None:
            raise RuntimeError(f"no {button!r} on the {step} step")
        seen = control.until(f"the {following} step", "settings", f"{WATCHED} && {WATCHED}.drawn !== null && {WATCHED}")
        frames = [clicked] + [at for at in seen["frames"] if at <= seen["drawn"]]
        steps.append((f"{step} -> {following}", seen["drawn"] - clicked, max(b - a for a, b in zip(frames, frames[1:]))))
        time.sleep(BETWEEN_STEPS)
    return first, steps


def one_run(options, display):
    shows = {}
    with startup_memory.private_session(options.extra_env, settings=SET_UP, display=display) as (env, home):
        program = Program(options, env, home)
        try:
            program.pages_loaded()
            time.sleep(options.settle)
            shows["at start-up"] = one_round(program)
            renewed(program, options.settle)
            shows["after a renewal"] = one_round(program)
        except BaseException:
            program.stop(failed=True)
            raise
        program.stop()
    with startup_memory.private_session(options.extra_env, settings=None, display=display) as (env, home):
        program = Program(options, env, home)
        try:
            first, steps = onboarding(program)
        except BaseException:
            program.stop(failed=True)
            raise
        program.stop()
    return shows, first, steps


def spread(values):
    middle = statistics.median(values)
    return f"{middle:6.0f} ({min(values):.0f}-{max(values):.0f})"


def print_medians(runs, load_before, load_after):
    print(f"\nfirst shows, request to the first frame drawing the content, ms, medians of {len(runs)} runs "
          "(lowest-highest):")
    print(f"  {'':40}{'at start-up':22}after a renewal")
    requests = {"settings": "tray Settings", "micro_breath_reminders": "reminder",
                "notification": "link with a card", "breathing_prompt": "link"}
    whens = ("at start-up", "after a renewal")
    for label, request in requests.items():
        cells = [spread([shows[when][label][0] for shows, _, _ in runs]) for when in whens]
        print(f"  {label + ' (' + request + ')':40}{cells[0]:22}{cells[1]}")
        if runs[0][0][whens[0]][label][1] is not None:
            cells = [spread([shows[when][label][0] - shows[when][label][1] for shows, _, _ in runs]) for when in whens]
            print(f"  {'  from its hand-over (second launch done)':40}{cells[0]:22}{cells[1]}")
    print(f"  {'onboarding (first start)':40}{spread([first for _, first, _ in runs])}")
    print(f"onboarding, step to step, ms: click to the next step's first frame (the step before takes "
          f"{STEP_LEAVES_MS} ms to leave); the longest wait for a frame on the way:")
    for index, (name, _, _) in enumerate(runs[0][2]):
        clicks = spread([steps[index][1] for _, _, steps in runs])
        longest = spread([steps[index][2] for _, _, steps in runs])
        print(f"  {name:40}{clicks:22}{longest}")
    print(f"load average (1, 5, 15 min) before {' '.join(f'{v:.1f}' for v in load_before)}, "
          f"after {' '.join(f'{v:.1f}' for v in load_after)}, on {os.cpu_count()} cores")


def parse_options(parser, runs_option, runs):
    """The options of a tool that starts the test build: the programs, `runs_option` (or --runs) for
    how many runs (`runs` by default), the settling time and extra environment, and the caller's."""
    parser.add_argument("--program", default="build/release/tests/system/tolvi_under_test")
    parser.add_argument("--shipped", default="build/release/src/tolvi", help="the launcher a link starts")
    parser.add_argument(runs_option, "--runs", dest="runs", type=int, nargs="?", const=runs, default=runs, metavar="N",
                        help=f"how many runs ({runs})")
    parser.add_argument("--settle", type=float, default=5.0, help="seconds for loaded pages to settle")
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE")
    options = parser.parse_args()
    options.program = os.path.abspath(options.program)
    options.shipped = os.path.abspath(options.shipped)
    options.extra_env = dict(item.split("=", 1) for item in options.env)
    return options


@contextlib.contextmanager
def desktop():
    """An Xvfb of its own with openbox on it, for as long as the block runs: the display's name."""
    display, name = startup_memory.start_xvfb()
    manager = subprocess.Popen(["openbox", "--sm-disable"], env=dict(os.environ, DISPLAY=name),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        yield name
    finally:
        manager.terminate()
        manager.wait(timeout=10)
        display.terminate()
        display.wait(timeout=10)


def main():
    options = parse_options(argparse.ArgumentParser(), "--first-show", 5)
    load_before = os.getloadavg()
    runs = []
    with desktop() as name:
        for number in range(options.runs):
            shows, first, steps = one_run(options, name)
            runs.append((shows, first, steps))
            print(f"run {number + 1}: " + "  ".join(
                f"{when}: " + " ".join(f"{label} {ms:.0f}" for label, (ms, _) in round_.items())
                for when, round_ in shows.items()) + f"  onboarding {first:.0f}, steps "
                + " ".join(f"{click:.0f}/{longest:.0f}" for _, click, longest in steps), flush=True)
    print_medians(runs, load_before, os.getloadavg())


if __name__ == "__main__":
    main()
