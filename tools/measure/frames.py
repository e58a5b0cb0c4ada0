#!/usr/bin/env python3
"""Measures how the breathing prompt's orb plays: frames, the page's own work, update time, CPU.

For each case (the flat and the 3D orb, windowed and full screen) it starts the test build of the
program (which has the system test's control channel) under its own Xvfb at 1920 x 1080 with
openbox as window manager, on a private bus in a temporary home, starts a prompt by a link and,
once the orb breathes, puts a timing wrapper around the page's requestAnimationFrame and runs a
frame loop of its own for --seconds (10):
  - frames: how many frames the page drew in the window;
  - page ms: the page's own frame callbacks, per frame (median / 95th percentile);
  - update ms: from a frame's time stamp until a message posted in that frame arrives, so the
    style, layout and paint of the frame are included (median / 95th percentile);
  - CPU: the program and its web processes together, one core = 100 %; the X server's beside it
    (it takes in every picture the program puts into its windows).
With --threads it also says where that CPU went: each thread's run time (schedstat) in the
program, its web processes and the X server, the software GL's worker threads summed as one row.
The page's canvas size is reported for the 3D orb. With --memory it measures, for each orb in the
window, the proportional set size and the private dirty memory of the program and its web processes
together: idle before the first prompt, while the prompt plays, and idle again once it has closed.
Run it through scripts/measure --frames, which builds the test program first, or directly with
--program and --shipped.
"""
import argparse
import contextlib
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.dont_write_bytecode = True  # nothing is written beside the tools
import first_show  # noqa: E402
from idle_cpu import TICK, process_ticks, start_display, thread_ticks  # noqa: E402
from startup_memory import descendants, rollup_kib  # noqa: E402

DATA_DIR = ".local/share/io.tolviapp.breathe.app"
FLAT = {"FlatOrbVisualization": {"orb_animation_mode": "Default", "orb_unevenness": 0}}
ORB_3D = {"Orb3DVisualization": {}}
CASES = {
    "flat-window": (FLAT, False),
    "3d-window": (ORB_3D, False),
    "flat-full": (FLAT, True),
    "3d-full": (ORB_3D, True),
}
# Box breath, four rounds of 16 s, no countdown: longer than any window measured.
LINK = "tolviapp-io://start-breathing?pattern=" + urllib.parse.quote(
    json.dumps({"Static": {"preset_id": 2, "countdown_seconds": 0.0, "rounds": 4}}, separators=(",", ":")), safe="")
BREATHING = """(() => {
  const i = document.querySelector('[data-testid="instruction"]');
  return !!i && /inhale|hold|exhale/i.test(i.innerText);
})()"""
INSTALL = """(() => {
  const m = { frames: 0, work: new Map(), update: [] };
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => raf((t) => {
    const begun = performance.now();
    try { callback(t); } finally { m.work.set(t, (m.work.get(t) || 0) + performance.now() - begun); }
  });
  // A message to the window itself: WebKitGTK carries a MessageChannel's through its network
  // process, which would add that process's work to every frame measured.
  let stamp = 0;
  addEventListener("message", (event) => { if (event.data === "tolvi-frame") m.update.push(performance.now() - stamp); });
  const tick = (t) => { m.frames++; stamp = t; postMessage("tolvi-frame", "*"); raf(tick); };
  raf(tick);
  window.__tolviFrames = m;
  return true;
})()"""
COLLECT = """(() => {
  const m = window.__tolviFrames;
  const order = (values) => values.slice().sort((a, b) => a - b);
  const at = (values, share) => values.length ? values[Math.min(values.length - 1, Math.floor(values.length * share))] : 0;
  const work = order(Array.from(m.work.values()));
  const update = order(m.update);
  const canvas = document.querySelector('[data-testid="orb-canvas"]');
  return { frames: m.frames, work: [at(work, 0.5), at(work, 0.95)], update: [at(update, 0.5), at(update, 0.95)],
           canvas: canvas ? [canvas.width, canvas.height] : null, page: [innerWidth, innerHeight] };
})()"""
SKIP = """(() => {
  const skip = Array.from(document.querySelectorAll("button")).find((b) => b.innerText.trim() === "Skip");
  if (skip) skip.click();
  return !!skip;
})()"""
SETTLE = 10.0  # seconds for the pages to go quiet before memory is read
RESET = "(() => { const m = window.__tolviFrames; m.frames = 0; m.work.clear(); m.update.length = 0; return true; })()"


class Control(first_show.Control):
    """The test build's control channel (see tests/system/control_plugin.hpp); a refused request
    answers None."""

    def __init__(self, path, program):
        super().__init__(path, program, timeout=60)

    def ask(self, op, window, **fields):
        try:
            return super().ask(op, window, **fields)
        except RuntimeError:
            return None

    def page(self, script):
        return self.ask("eval", "breathing_prompt", script=script)

    def until(self, what, probe, timeout=60):
        deadline = time.monotonic() + timeout
        while not probe():
            if time.monotonic() > deadline:
                sys.exit(f"no {what} within {timeout} s")
            time.sleep(0.2)


def one_case(options, display, x_server, name):
    with running(options, display, name) as (program, control, start_prompt, _env, _home):
        start_prompt()
        control.page(INSTALL)
        time.sleep(1.0)  # the view's fade-in is over, and the wrapper sees whole frames
        control.page(RESET)
        pids = descendants(program.pid)
        before = sum(process_ticks(pids).values()), process_ticks([x_server])[x_server]
        threads_before = thread_ticks(pids + [x_server], "ns")
        started = time.monotonic()
        time.sleep(options.seconds)
        figures = control.page(COLLECT)
        seconds = time.monotonic() - started
        used = sum(process_ticks(pids).values()) - before[0]
        figures["cpu"] = used / TICK / seconds * 100
        figures["x_cpu"] = (process_ticks([x_server])[x_server] - before[1]) / TICK / seconds * 100
        figures["fps"] = figures["frames"] / seconds
        figures["threads"] = thread_shares(threads_before, thread_ticks(pids + [x_server], "ns"), seconds)
        return figures


def memory_kib(program):
    """(PSS, private dirty) of the program and its web processes together, in KiB."""
    figures = [rollup_kib(pid) for pid in descendants(program.pid)]
    return tuple(sum(f[i] for f in figures if f) for i in (0, 1))


def memory_case(options, display, name):
    """Memory idle before the first prompt, while it plays, and idle after it closed."""
    with running(options, display, name) as (program, control, start_prompt, _env, _home):
        time.sleep(SETTLE)
        idle = memory_kib(program)
        start_prompt()
        time.sleep(3.0)
        playing = memory_kib(program)
        control.until("the Skip button", lambda: control.page(SKIP))
        control.until("the prompt to close", lambda: not (control.ask("window", "breathing_prompt") or {}).get("visible"))
        time.sleep(SETTLE)
        return idle, playing, memory_kib(program)


@contextlib.contextmanager
def running(options, display, name):
    """The program in a fresh home with this case's visuals: (process, control, start a prompt,
    its environment, its home)."""
    visualization, fullscreen = CASES[name]
    home = pathlib.Path(tempfile.mkdtemp(prefix="tolvi-frames-"))
    data = home / DATA_DIR
    data.mkdir(parents=True)
    (data / "settings.json").write_text(json.dumps({
        "pattern": {"Static": {"preset_id": 1, "countdown_seconds": 10.0, "rounds": 8}},
        "completed_onboarding": True, "scheduler": {"interval": {"mode": "fixed", "minutes": 240}},
        "micro_reminders": {"enabled": False, "interval_minutes": 240, "rounds": 4, "preset_id": None},
        "auto_pause": {"enabled": False}, "launch_at_login": False,
        "visuals": {"fullscreen": fullscreen, "visualization": visualization}}))
    (home / "run").mkdir(mode=0o700)
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_") and k != "DBUS_SESSION_BUS_ADDRESS"}
    env.update(HOME=str(home), XDG_RUNTIME_DIR=str(home / "run"), DISPLAY=display, NO_AT_BRIDGE="1")
    env.update(dict(item.split("=", 1) for item in options.env))
    bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                         capture_output=True, text=True, env=env, check=True).stdout.split()
    env["DBUS_SESSION_BUS_ADDRESS"], bus_pid = bus[0], int(bus[1])
    program = subprocess.Popen([options.program], env=env, cwd=home, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        control = Control(home / "run/tolvi-control.sock", program)
        control.until("prompt page", lambda: control.page("!!window.__TOLVI__"))

        def start_prompt():
            subprocess.run([options.shipped, LINK], env=env, cwd=home, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60, check=True)
            control.until("breathing orb", lambda: control.page(BREATHING))

        yield program, control, start_prompt, env, home
    finally:
        program.terminate()
        try:
            program.wait(timeout=10)
        except subprocess.TimeoutExpired:
            program.kill()
        os.kill(bus_pid, 15)
        shutil.rmtree(home, ignore_errors=True)


def thread_shares(before, after, seconds):
    """[(process, thread, share of one core, wake-ups a second)], largest first; the software GL's
    workers as one row."""
    summed = {}
    for key, (ns, woken) in after.items():
        then = before.get(key, (0, 0))
        _, process, thread, _ = key
        row = (process, "llvmpipe-*" if thread.startswith("llvmpipe-") else thread)
        total = summed.get(row, (0, 0))
        summed[row] = (total[0] + ns - then[0], total[1] + woken - then[1])
    rows = [(process, thread, ns / 1e9 / seconds * 100, woken / seconds) for (process, thread), (ns, woken) in summed.items()]
    return sorted((row for row in rows if row[2] >= 1 or row[3] >= 50), key=lambda row: -row[2])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default="build/dev/tests/system/tolvi_under_test")
    parser.add_argument("--shipped", default="build/dev/src/tolvi")
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--cases", default=",".join(CASES), help=f"some of {', '.join(CASES)}")
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE")
    parser.add_argument("--threads", action="store_true", help="where the CPU went, thread by thread")
    parser.add_argument("--memory", action="store_true", help="memory before, during and after a prompt instead")
    options = parser.parse_args()
    options.program = os.path.abspath(options.program)
    options.shipped = os.path.abspath(options.shipped)

    display, name = start_display()
    manager = subprocess.Popen(["openbox", "--sm-disable"], env=dict(os.environ, DISPLAY=name),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if options.memory:
            print("| orb | idle before: PSS / private dirty MiB | prompt playing | idle after it closed |")
            print("|---|---|---|---|")
            for case in [c for c in options.cases.split(",") if c.endswith("-window")]:
                moments = memory_case(options, name, case)
                print(f"| {case} | " + " | ".join(f"{pss / 1024:.1f} / {dirty / 1024:.1f}" for pss, dirty in moments) + " |",
                      flush=True)
            return
        print(f"| case | page ms (median/p95) | update ms (median/p95) | frames in {options.seconds:.0f} s | fps "
              "| CPU, one core = 100 % | X server CPU | page | canvas |")
        print("|---|---|---|---|---|---|---|---|---|")
        breakdowns = []
        for case in options.cases.split(","):
            f = one_case(options, name, display.pid, case)
            canvas = f"{f['canvas'][0]} x {f['canvas'][1]}" if f["canvas"] else "-"
            print(f"| {case} | {f['work'][0]:.1f} / {f['work'][1]:.1f} | {f['update'][0]:.0f} / {f['update'][1]:.0f} "
                  f"| {f['frames']} | {f['fps']:.1f} | {f['cpu']:.0f} % | {f['x_cpu']:.0f} % "
                  f"| {f['page'][0]} x {f['page'][1]} | {canvas} |",
                  flush=True)
            breakdowns.append((case, f["threads"]))
        for case, threads in breakdowns if options.threads else []:
            print(f"\n{case}, run time per thread (one core = 100 %):")
            for process, thread, share, woken in threads:
                print(f"  {process:16} {thread:20} {share:5.0f} %  {woken:6.0f} wake-ups/s")
    finally:
        manager.terminate()
        manager.wait(timeout=10)
        display.terminate()
        display.wait(timeout=10)


if __name__ == "__main__":
    main()
