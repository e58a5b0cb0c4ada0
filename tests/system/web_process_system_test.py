#!/usr/bin/python3
"""The program outlives its web engine: the test build of the program (with its control channel) in
a temporary home under Xvfb on a private session bus (start it with `xvfb-run -a dbus-run-session --
python3 web_process_system_test.py --program … --shipped …`). First its web process (the
WebKitWebProcess child of the program; never the network process) is killed in a row, once the
pages are back each time: the program waits before it makes the pages again, and says so, and a
link handed over during its 40 s wait plays once the pages are back. Then it is killed with
SIGKILL, as a crash or the kernel's out-of-memory killer would end it:
  - while nothing is on screen;
  - while a preamble's card counts down: the card goes, and no prompt follows;
  - while a prompt plays: its window goes, and the log says why no session followed;
  - while a micro breath plays: its window goes;
  - while the settings window is shown: it shows its page again.
It is stopped with SIGSTOP, as a renderer caught in a loop would hang, neither ending nor answering:
  - while a prompt plays: within 15 s its window goes and the process is ended;
  - while the settings window is shown: within 15 s it shows its page in a new web process;
  - the moment the pages' new process starts after a prompt: the link waiting for it is given up,
    and the process does not stay.
After each, the log names the end once, the pages come back in a new web process, no window is left
shown without its page, and the next start-breathing link plays its prompt and stores exactly one
finished session.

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
# A shown page that stops answering is given up after 10 s and pinged every 2 s: its window ends
# or shows a new page within this, on a loaded machine too.
STOPPED_WITHIN = 15
# A link whose page does not listen is given up after this.
LISTEN_LIMIT = 20
# The longest wait before lost pages are made again that the test brings about.
BACK_OFF = 40


def alive(pid):
    """Whether the process runs (stopped or not), not a zombie."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def stopped(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] in ("T", "t")
    except OSError:
        return False


def web_processes(program):
    """The program's live web processes ("WebKitWebProcess", as the kernel cuts its name)."""
    children = {pid for pid, fields in process_stats() if int(fields[1]) == program.pid and fields[0] != "Z"}
    return sorted(pid for pid in children if comm(pid) == "WebKitWebProces")


def children_now(program):
    """The program's children as its threads list them: quicker than web_processes, to find a child
    the moment it starts."""
    found = []
    for task in os.listdir(f"/proc/{program.pid}/task"):
        try:
            with open(f"/proc/{program.pid}/task/{task}/children") as f:
                found += [int(pid) for pid in f.read().split()]
        except OSError:
            continue
    return found


class Program:
    @staticmethod
    def in_home(options, home):
        """Started in the new temporary home `home`, past the onboarding, once its pages are up."""
        env = private_env(home)
        os.makedirs(os.path.join(home, DATA_DIR))
        with open(os.path.join(home, DATA_DIR, "settings.json"), "w") as f:
            json.dump(SETTINGS, f)
        p = Program(options, env, home)
        p.pages_up()
        return p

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

    def stop(self, what):
        """Stops the web process (SIGSTOP), as a renderer caught in a loop or a driver that hangs
        would: it neither ends nor answers. The process and when it was stopped."""
        victim = wait_for("the pages' web process", self.web_process, timeout=TIMEOUT + 60)
        os.kill(victim, signal.SIGSTOP)
        print(f"(stopped the web process {victim} {what})", flush=True)
        return victim, time.monotonic()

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

    def link_plays_once(self, renewal=True):
        """A start-breathing link plays its prompt and stores one finished session; then the pages
        are made again as after every prompt. The web process after that (without `renewal`, the
        one that played the prompt, as soon as the prompt window hides)."""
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
        if self.control.visible("settings") or not renewal:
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
    ended = p.log_count(ENDED)
    victim = p.kill("while nothing is shown")
    p.back(victim)
    check(p.log_count(ENDED) == ended + 1, "the log names the end once, though four pages shared the process")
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


def shows_new_settings_page(p):
    """The settings window, still shown, draws its new page; a link plays; the window is closed."""
    state = wait_for("the settings window's new page to draw its view",
                     lambda: (lambda s: s if s and s["settings_page"] else None)(p.control.read("settings", PAGE_STATE)))
    check(p.control.visible("settings") and state["views"] == ["settings"],
          "the settings window, still shown, shows its new page")
    p.no_window_without_page()
    p.link_plays_once()
    p.control.read("settings", 'window.__TOLVI__.invoke("plugin:window|close", {}), true')
    wait_for("the settings window to hide", lambda: not p.control.visible("settings"))


def check_settings_shown(p):
    p.control.must("show", "settings")
    wait_for("the settings page", lambda: (p.control.read("settings", PAGE_STATE) or {}).get("settings_page"))
    victim = p.kill("while the settings window is shown")
    p.back(victim)
    shows_new_settings_page(p)


def check_stopped_prompt(p):
    before = sessions(p.database)
    given_up = p.log_count("the page of window breathing_prompt did not answer within 10s")
    ended = p.log_count("prompt ended with its page window=breathing_prompt")
    linked = hand_over(p.options, p.env, p.home, LINK)
    check(linked.returncode == 0, f"a link is handed over ({linked.returncode})")
    wait_for("the prompt to breathe in", lambda: breathing_in(p.control.read(PROMPT, SESSION_STATE) or {"instruction": None}))
    victim, since = p.stop("while a prompt plays")
    # Its page is not read while it is stopped: a read would wait for the process.
    wait_for("the prompt window to go and the stopped process to end",
             lambda: not p.control.visible(PROMPT) and not alive(victim), timeout=STOPPED_WITHIN)
    print(f"(the prompt's window went and the stopped process ended {time.monotonic() - since:.1f}s after the stop)",
          flush=True)
    check(p.log_count("the page of window breathing_prompt did not answer within 10s") == given_up + 1,
          "the log names the window whose page stopped answering")
    check(p.log_count("prompt ended with its page window=breathing_prompt") == ended + 1,
          "the prompt ends as its close would, the log says why no session followed")
    p.back(victim)
    check(sessions(p.database) == before, "and none is stored")
    p.no_window_without_page()
    p.link_plays_once()


def check_stopped_settings(p):
    given_up = p.log_count("the page of window settings did not answer within 10s")
    p.control.must("show", "settings")
    wait_for("the settings page", lambda: (p.control.read("settings", PAGE_STATE) or {}).get("settings_page"))
    victim, since = p.stop("while the settings window is shown")
    wait_for("the settings window to be served by a new web process, the stopped one ended",
             lambda: p.control.visible("settings") and not alive(victim) and p.web_process() not in (None, victim),
             timeout=STOPPED_WITHIN)
    print(f"(a new web process served the settings window {time.monotonic() - since:.1f}s after the stop)", flush=True)
    check(p.log_count("the page of window settings did not answer within 10s") == given_up + 1,
          "the log names the window whose page stopped answering")
    shows_new_settings_page(p)


def check_stopped_as_it_starts(p):
    """The web process the pages are made again in after a prompt, stopped the moment it appears
    (before it has told the web engine its id, which then cannot end it, and a kill would end the
    program with it). A link waits for it, is given up after 20 s, and the pages are made again:
    the stopped process does not stay."""
    old = p.link_plays_once(renewal=False)
    closed = time.monotonic()
    victim = None
    while victim is None and time.monotonic() - closed < TIMEOUT:
        victim = next((pid for pid in children_now(p.process) if pid != old and comm(pid) == "WebKitWebProces"), None)
    check(victim is not None, "the pages are made again in a new web process after the prompt")
    os.kill(victim, signal.SIGSTOP)
    print(f"(stopped the new web process {victim} {time.monotonic() - closed:.3f}s after the prompt closed)", flush=True)
    given_up = p.log_count("deep link: the page of window breathing_prompt did not listen within 20s")
    linked = hand_over(p.options, p.env, p.home, LINK)
    check(linked.returncode == 0, f"a link is handed over ({linked.returncode})")
    wait_for("the link to be given up", lambda: p.log_count(
        "deep link: the page of window breathing_prompt did not listen within 20s") > given_up,
        timeout=LISTEN_LIMIT + TIMEOUT)
    wait_for("the stopped process to end", lambda: not alive(victim), ok="no stopped process of the pages stays")
    let_go = p.log_count(f"web process {victim} of pages made before was stopped; let go on")
    print(f"({'stopped before it told the engine its id: let go on' if let_go else 'ended by the engine'})",
          flush=True)
    p.back(victim)
    p.no_window_without_page()
    p.link_plays_once()


def check_back_off(p):
    """Kills in a row, each once the pages are back (a process killed while it starts, before it has
    told the program its id, makes the web engine end the program: WebKitGTK's readPIDFromPeer),
    until the program waits 40 s before it makes the pages again: each announced wait holds the
    pages back that long, and a link handed over as the 40 s wait begins plays once they are back."""
    def announced():
        return [int(found.group(2)) for found in map(WAITING.search, list(p.lines.seen)) if found]

    waits = []
    for n in range(1, 11):
        before = len(announced())
        victim = p.kill(f"({n} in a row)")
        killed = time.monotonic()
        longest = wait_for("the pages to come back or the long wait to be announced", lambda: (
            "announced" if any(wait >= BACK_OFF for wait in announced()[before:]) else
            "back" if p.web_process() not in (None, victim) else None), timeout=TIMEOUT + 60) == "announced"
        if longest:
            before_link = sessions(p.database) or []
            linked = hand_over(p.options, p.env, p.home, LINK)
            check(linked.returncode == 0, f"a link is handed over during the {BACK_OFF}s wait ({linked.returncode})")
        p.new_web_process(victim, timeout=TIMEOUT + 60)
        came = time.monotonic() - killed
        waits += [(wait, came) for wait in announced()[before:]]
        if longest:
            break
        p.pages_up()
    check(waits and waits[-1][0] >= BACK_OFF, "after ends in a row the program waits before it makes the pages "
                                              f"again, up to {BACK_OFF}s (announced waits and how long the pages "
                                              f"took: {waits})")
    for wait, came in waits:
        check(came >= wait - 1, f"the pages came back only after the announced wait ({wait}s, {came:.1f}s)")

    stored = wait_for("the link's session", lambda: (lambda rows: rows if len(rows) > len(before_link) else None)(
        sessions(p.database) or []), timeout=SESSION_WITHIN + LISTEN_LIMIT, interval=0.5)
    added = stored[len(before_link):]
    check(len(added) == 1 and added[0]["completion_type"] == "finished",
          "the link handed over during the wait plays once the pages are back and stores one finished session "
          f"({[row['completion_type'] for row in added]} {time.monotonic() - killed:.1f}s after the end)")
    wait_for("the prompt window to hide", lambda: not p.control.visible(PROMPT))
    p.pages_up()
    p.no_window_without_page()
    p.link_plays_once()


def main():
    options = parse_paths(argparse.ArgumentParser(), program="the test build of the program",
                          shipped="the program as shipped")

    home = tempfile.mkdtemp(prefix="tolvi-web-process-")
    p = None
    try:
        p = Program.in_home(options, home)
        check(p.control.ask("window", PROMPT)[0], "the program runs with its pages")
        # The kills in a row first, while no loss of the minute before shortens the row.
        for scenario in (check_back_off, check_idle, check_card, check_playing_prompt, check_micro_breath,
                         check_settings_shown, check_stopped_prompt, check_stopped_settings, check_stopped_as_it_starts):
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
