#!/usr/bin/python3
"""The program outlives its web engine: the test build of the program (with its control channel) in
a temporary home under Xvfb on a private session bus (start it with `xvfb-run -a dbus-run-session --
python3 web_process_system_test.py --program … --shipped …`). Its web process (the WebKitWebProcess
child of the program; never the network process) is killed with SIGKILL, as a crash or the kernel's
out-of-memory killer would end it:
  - while nothing is on screen;
  - while a preamble's card counts down: the card goes, and no prompt follows;
  - while a prompt plays: its window goes, and the log says why no session followed;
  - while a micro breath plays: its window goes;
  - while the settings window is shown: it shows its page again.
After each, the log names the end once, the pages come back in a new web process, no window is left
shown without its page, and the next start-breathing link plays its prompt and stores exactly one
finished session. Then three kills in a row: the program waits before it makes the pages again, and
says so.

Standard library only."""
import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing of the test's is written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import TIMEOUT, check, comm, parse_paths, private_env, process_stats, start, stop, wait_for  # noqa: E402
from program_system_test import (CARD_STATE, DATA_DIR, IDLE_VIEWS, LINK, PAGE_STATE, PREAMBLE_LINK, PROMPT,  # noqa: E402
                                 SESSION_STATE, SETTINGS, Control, breathing_in, hand_over, sessions)

MICRO = "micro_breath_reminders"
MICRO_PLAYING = "Boolean(document.querySelector('[data-testid=\"micro-orb-overlay\"]'))"
ENDED = "the web process of the pages ended (crashed)"
WAITING = re.compile(r"the pages were lost (\d+) times within a minute; they are made again in (\d+)s")
# The link plays one round of Box Breath (four 4 s phases) and stores it at its end.
SESSION_WITHIN = 30


def web_processes(program):
    """The program's live web processes ("WebKitWebProcess", as the kernel cuts its name)."""
    children = {pid for pid, fields in process_stats() if int(fields[1]) == program.pid and fields[0] != "Z"}
    return sorted(pid for pid in children if comm(pid) == "WebKitWebProces")


class Program:
    def __init__(self, options, env, home):
        self.options, self.env, self.home = options, env, home
        self.database = os.path.join(home, DATA_DIR, "tolvi.db")
        self.process, self.lines = start([options.program], "program", env, stdin=subprocess.DEVNULL, cwd=home)
        self.control = Control(os.path.join(env["XDG_RUNTIME_DIR"], "tolvi-control.sock"), self.process)

    def log_count(self, text):
        return sum(text in line for line in self.lines.seen)

    def web_process(self):
        """The one web process the pages share; None while there is none, or two (the pages being
        made again)."""
        found = web_processes(self.process)
        return found[0] if len(found) == 1 else None

    def new_web_process(self, victim, timeout=TIMEOUT):
        return wait_for("a new web process", lambda: (lambda now: now if now not in (None, victim) else None)(
            self.web_process()), timeout=timeout)

    def pages_up(self):
        for label, views in IDLE_VIEWS.items():
            wait_for(f"the {label} page to mount its view",
                     lambda label=label: (self.control.read(label, PAGE_STATE) or {}).get("mounted"))

    def kill(self, what):
        """Kills the web process; the pages' new one, once there. The program hears of each end once."""
        victim = wait_for("the pages' web process", self.web_process, timeout=TIMEOUT + 60)
        ended = self.log_count(ENDED)
        os.kill(victim, signal.SIGKILL)
        print(f"(killed the web process {victim} {what})", flush=True)
        wait_for("the program to hear of the end", lambda: self.log_count(ENDED) > ended)
        return victim

    def back(self, victim):
        """Until the pages are back in a new web process; checks the end was told once."""
        ended = time.monotonic()
        fresh = self.new_web_process(victim, timeout=TIMEOUT + 60)
        self.pages_up()
        print(f"(the pages were back {time.monotonic() - ended:.1f}s after the end)", flush=True)
        return fresh

    def no_window_without_page(self):
        for label in IDLE_VIEWS:
            if not self.control.visible(label):
                continue
            state = self.control.read(label, PAGE_STATE) or {}
            check(state.get("mounted") and state.get("views") == [label],
                  f"the shown {label} window shows its page ({state})")
        print("ok: no window is left shown without its page", flush=True)

    def link_plays_once(self):
        """A start-breathing link plays its prompt and stores one finished session; then the pages
        are made again as after every prompt. The web process after that."""
        before = sessions(self.database)
        renewing_from = wait_for("the pages' web process", self.web_process)
        started = time.monotonic()
        linked = hand_over(self.options, self.env, self.home, LINK)
        check(linked.returncode == 0, f"a link is handed over ({linked.returncode})")
        stored = wait_for("the link's session", lambda: (lambda rows: rows if len(rows) > len(before) else None)(
            sessions(self.database) or []), timeout=SESSION_WITHIN + 30, interval=0.5)
        took = time.monotonic() - started
        added = stored[len(before):]
        check(len(added) == 1 and added[0]["completion_type"] == "finished" and took <= SESSION_WITHIN,
              f"the next link's prompt plays and stores one finished session within {SESSION_WITHIN}s "
              f"({[row['completion_type'] for row in added]} after {took:.1f}s)")
        wait_for("the prompt window to hide", lambda: not self.control.visible(PROMPT))
        if self.control.visible("settings"):
            return renewing_from
        # Made again a second after the prompt, in a process of the program's own choosing: not a loss.
        ended = self.log_count(ENDED)
        closed = time.monotonic()
        fresh = self.new_web_process(renewing_from)
        self.pages_up()
        print(f"(made again after the prompt, the pages were up {time.monotonic() - closed:.1f}s after it closed)",
              flush=True)
        check(self.log_count(ENDED) == ended, "the program's own renewal of the pages is not taken for a loss")
        return fresh


def check_idle(p):
    victim = p.kill("while nothing is shown")
    p.back(victim)
    check(p.log_count(ENDED) == 1, "the log names the end once, though four pages shared the process")
    p.no_window_without_page()
    p.link_plays_once()


def check_card(p):
    linked = hand_over(p.options, p.env, p.home, PREAMBLE_LINK)
    check(linked.returncode == 0, f"a link with a preamble is handed over ({linked.returncode})")
    wait_for("the card to count down", lambda: p.control.visible("notification") and (
        lambda s: s and s["cards"] == 1 and s["countdown"])(p.control.read("notification", CARD_STATE)))
    victim = p.kill("while the card counts down")
    wait_for("the card to go", lambda: not p.control.visible("notification"), ok="the card goes with its page")
    check(p.log_count("scheduler breathing_prompt: the page of window notification ended, reminder given up") == 1,
          "the log says the preamble ended with its page")
    p.back(victim)
    check(not p.control.visible(PROMPT), "no prompt follows the card")
    p.no_window_without_page()
    p.link_plays_once()


def check_playing_prompt(p):
    before = sessions(p.database)
    linked = hand_over(p.options, p.env, p.home, LINK)
    check(linked.returncode == 0, f"a link is handed over ({linked.returncode})")
    wait_for("the prompt to breathe in", lambda: breathing_in(p.control.read(PROMPT, SESSION_STATE) or {"instruction": None}))
    victim = p.kill("while a prompt plays")
    wait_for("the prompt window to go", lambda: not p.control.visible(PROMPT), ok="the prompt's window goes with its page")
    check(p.log_count("prompt ended with its page window=breathing_prompt") == 1,
          "the log says why no session follows")
    p.back(victim)
    check(sessions(p.database) == before, "and none is stored")
    p.no_window_without_page()
    p.link_plays_once()


def check_micro_breath(p):
    p.control.must("trigger", MICRO)
    wait_for("the micro breath to play", lambda: p.control.visible(MICRO) and p.control.read(MICRO, MICRO_PLAYING))
    victim = p.kill("while a micro breath plays")
    wait_for("the micro breath to go", lambda: not p.control.visible(MICRO), ok="the micro breath goes with its page")
    check(p.log_count(f"prompt ended with its page window={MICRO}") == 1, "the log says the micro breath ended with it")
    p.back(victim)
    p.no_window_without_page()
    p.link_plays_once()


def check_settings_shown(p):
    p.control.must("show", "settings")
    wait_for("the settings page", lambda: (p.control.read("settings", PAGE_STATE) or {}).get("settings_page"))
    victim = p.kill("while the settings window is shown")
    p.back(victim)
    state = wait_for("the settings window's new page to draw its view",
                     lambda: (lambda s: s if s and s["settings_page"] else None)(p.control.read("settings", PAGE_STATE)))
    check(p.control.visible("settings") and state["views"] == ["settings"],
          "the settings window, still shown, shows its new page")
    p.no_window_without_page()
    p.link_plays_once()
    p.control.read("settings", 'window.__TOLVI__.invoke("plugin:window|close", {}), true')
    wait_for("the settings window to hide", lambda: not p.control.visible("settings"))


def check_back_off(p):
    """Three kills in a row, each once the pages are back (a process killed while it starts, before
    it has told the program its id, makes the web engine end the program: WebKitGTK's
    readPIDFromPeer): the waits the program announced, each with how long its pages then took to
    come back."""
    def announced():
        return [int(found.group(2)) for found in map(WAITING.search, list(p.lines.seen)) if found]

    waits = []
    for n in range(1, 4):
        before = len(announced())
        victim = p.kill(f"({n} of three in a row)")
        killed = time.monotonic()
        p.new_web_process(victim, timeout=TIMEOUT + 60)
        came = time.monotonic() - killed
        waits += [(wait, came) for wait in announced()[before:]]
        p.pages_up()
    check(waits, "after three ends within a minute the program waits before it makes the pages again "
                 f"(announced waits and how long the pages took: {waits})")
    for wait, came in waits:
        check(came >= wait - 1, f"the pages came back only after the announced wait ({wait}s, {came:.1f}s)")
    p.no_window_without_page()
    p.link_plays_once()


def main():
    options = parse_paths(argparse.ArgumentParser(), program="the test build of the program",
                          shipped="the program as shipped")

    home = tempfile.mkdtemp(prefix="tolvi-web-process-")
    env = private_env(home)
    os.makedirs(os.path.join(home, DATA_DIR))
    with open(os.path.join(home, DATA_DIR, "settings.json"), "w") as f:
        json.dump(SETTINGS, f)

    p = None
    try:
        p = Program(options, env, home)
        p.pages_up()
        check(p.control.ask("window", PROMPT)[0], "the program runs with its pages")
        for scenario in (check_idle, check_card, check_playing_prompt, check_micro_breath, check_settings_shown,
                         check_back_off):
            scenario(p)
        check(p.process.poll() is None, "the program runs on")
    finally:
        if p:
            p.control.close()
            stop(p.process)
    shutil.rmtree(home, ignore_errors=True)
    print("the program outlives its web process", flush=True)


if __name__ == "__main__":
    main()
