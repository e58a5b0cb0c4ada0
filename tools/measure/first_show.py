"""First-show latency: from a window's show request to the first paint of its view.

Every page loads at start-up while its window is hidden and draws its view's content only once
shown (the settings view) or once its event comes (the prompt, the notification card), so the
page's first contentful paint is the view's first paint. The page's paint timing gives that
instant; the show request is when the measurement asked the program to show the settings
window, and the program's own log line "firing scheduler …" for the prompt and the notification
(both fired by a start-breathing link that a second launch hands over). Both are wall-clock times
on this machine. Each show comes once the one before has settled (the prompt closed), as a
reminder does: the pages share one web process, so a show measured while another view is still
drawing would measure the two together.

It needs the test build of the program (`tolvi_under_test`, with the control channel of
tests/system/control_plugin.hpp) to read the pages, and the shipped program for the second launch.
"""
import datetime
import json
import re
import socket
import subprocess
import threading
import time
import urllib.parse

TIMEOUT = 20.0
FIRST_PAINT = """(() => {
  const paint = performance.getEntriesByName("first-contentful-paint")[0];
  return paint ? performance.timeOrigin + paint.startTime : null;
})()"""
CLOSE_PROMPT = 'window.__TOLVI__.invoke("close_prompt", {window: "BreathingPrompt"}), null'
# How long the program is left to settle after one first show before the next is asked for.
BETWEEN_SHOWS = 2.0
MOUNTED = 'document.documentElement.hasAttribute("data-theme")'
PROMPT_LINK = "tolviapp-io://start-breathing"
NOTIFICATION_LINK = "tolviapp-io://start-breathing?notification=" + urllib.parse.quote(
    json.dumps({"notification_type": "BreathingPrompt", "duration": 10}, separators=(",", ":")), safe="")
LOG_TIME = re.compile(r"^\[(\d{4}-\d\d-\d\d)\]\[(\d\d:\d\d:\d\d\.\d{3})\]")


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


def first_paint(control, window):
    """The wall-clock time of the page's first contentful paint, in seconds, once it has come."""
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        painted = control.ask("eval", window, script=FIRST_PAINT)
        if painted is not None:
            return painted / 1000
        time.sleep(0.02)
    raise RuntimeError(f"the {window} page did not paint")


def first_show_latencies(log, control_path, shipped, env, cwd):
    """Milliseconds from each show request to its view's first paint: settings, prompt, notification."""
    control = Control(control_path)
    try:
        for label in ("settings", "breathing_prompt", "notification", "micro_breath_reminders"):
            deadline = time.monotonic() + TIMEOUT
            while not control.ask("eval", label, script=MOUNTED):
                if time.monotonic() > deadline:
                    raise RuntimeError(f"the {label} page did not load")
                time.sleep(0.05)
        latencies = {}
        asked = time.time()
        control.ask("show", "settings")
        latencies["settings"] = (first_paint(control, "settings") - asked) * 1000
        # The settings view goes on loading its sections after its first paint; a reminder does
        # not come in that moment, and the pages share one web process.
        time.sleep(BETWEEN_SHOWS)

        seen = 0
        for window, link in (("breathing_prompt", PROMPT_LINK), ("notification", NOTIFICATION_LINK)):
            subprocess.run([shipped, link], env=env, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=TIMEOUT, check=True)
            seen, line = log.wait_for("firing scheduler", seen)
            seen += 1
            latencies[window] = (first_paint(control, window) - log_time(line)) * 1000
            if window == "breathing_prompt":
                # A notification comes while no prompt runs: the prompt's orb animates in the
                # same web process until the prompt closes.
                control.ask("eval", window, script=CLOSE_PROMPT)
                log.wait_for("prompt closed", seen)
                time.sleep(BETWEEN_SHOWS)
        return latencies
    finally:
        control.close()
