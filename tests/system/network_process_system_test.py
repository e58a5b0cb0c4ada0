#!/usr/bin/python3
"""Links go on playing while the web engine's network process ends around a renewal of the pages:
the test build of the program (with its control channel) in a temporary home under Xvfb on a
private session bus (start it with `xvfb-run -a dbus-run-session -- python3
network_process_system_test.py --program … --shipped …`). After a prompt closes the pages are made
again in a new web process a second later, and load through the network process (the
WebKitNetworkProcess child of the program). That process is killed at one moment after a prompt's
close, every 0.2 s from the close to 5 s after, and a start-breathing link is handed over 1.5 s
after each kill: every link plays its prompt and stores exactly one finished session, whose close
is the next kill's start.

Standard library only."""
import argparse
import json
import os
import shutil
import signal
import sys
import tempfile
import time
import urllib.parse

sys.dont_write_bytecode = True  # nothing of the test's is written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import check, comm, parse_paths, stop, wait_for  # noqa: E402
from program_system_test import PROMPT, hand_over, sessions  # noqa: E402
from web_process_system_test import Program, children_now  # noqa: E402

STEP = 0.2
LAST = 5.0
LINK_AFTER = 1.5
# A preset of one second in and one out, so that each of the many prompts is short.
QUICK = {"label": "Quick", "description": "One second in, one out.",
         "pattern": {"inhale": 1, "hold_in": 0, "exhale": 1, "hold_out": 0}}
MAKE_QUICK = ("window.__TOLVI__.invoke('breath_cycle_preset_create', {entity: %s})"
              ".then((preset) => { window.__quick = preset.id; }), true") % json.dumps(QUICK)
# A link waits for its page through the back-off the kills bring about (up to 40 s), for 20 s on
# pages that do not come up and the same again on the next, then plays its round and end screen.
SESSION_WITHIN = 150


def quick_link(preset):
    pattern = {"Static": {"preset_id": preset, "countdown_seconds": 0.0, "rounds": 1}}
    text = json.dumps(pattern, separators=(",", ":"))
    return "tolviapp-io://start-breathing?pattern=" + urllib.parse.quote(text, safe="")


def network_process(program):
    return next((pid for pid in children_now(program) if comm(pid) == "WebKitNetworkPr"), None)


def play(p, link):
    """Hands `link` over; once its prompt has stored one finished session and closed, when it closed."""
    before = sessions(p.database) or []
    started = time.monotonic()
    linked = hand_over(p.options, p.env, p.home, link)
    check(linked.returncode == 0, f"a link is handed over ({linked.returncode})")
    stored = wait_for("the link's session", lambda: (lambda rows: rows if len(rows) > len(before) else None)(
        sessions(p.database) or []), timeout=SESSION_WITHIN, interval=0.2)
    added = stored[len(before):]
    check(len(added) == 1 and added[0]["completion_type"] == "finished",
          f"the link's prompt plays and stores one finished session "
          f"({[row['completion_type'] for row in added]} after {time.monotonic() - started:.1f}s)")
    wait_for("the prompt window to hide", lambda: not p.control.visible(PROMPT), interval=0.05)
    return time.monotonic()


def main():
    options = parse_paths(argparse.ArgumentParser(), program="the test build of the program",
                          shipped="the program as shipped")
    home = tempfile.mkdtemp(prefix="tolvi-network-process-")
    p = None
    try:
        p = Program.in_home(options, home)
        p.control.read("settings", MAKE_QUICK)
        preset = wait_for("the quick preset", lambda: p.control.read("settings", "window.__quick ?? null"))
        link = quick_link(preset)
        closed = play(p, link)
        moments = [round(n * STEP, 1) for n in range(int(LAST / STEP) + 1)]
        for moment in moments:
            victim = wait_for("the network process", lambda: network_process(p.process))
            time.sleep(max(0.0, closed + moment - time.monotonic()))
            os.kill(victim, signal.SIGKILL)
            killed = time.monotonic()
            print(f"(killed the network process {killed - closed:.2f}s after the prompt closed)", flush=True)
            time.sleep(LINK_AFTER)
            closed = play(p, link)
        check(p.process.poll() is None, f"the program runs on after {len(moments)} ends of its network process")
    finally:
        if p:
            p.control.close()
            stop(p.process)
    shutil.rmtree(home, ignore_errors=True)
    print("links play around ends of the network process", flush=True)


if __name__ == "__main__":
    main()
