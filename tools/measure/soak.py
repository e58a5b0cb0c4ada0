#!/usr/bin/env python3
"""Plays many breathing prompts one after another and follows the memory they leave behind.

Each run starts the test build of the program (with the system test's control channel) under its
own Xvfb at 1920 x 1080 with openbox, on a private bus in a temporary home, adds a user preset of
1-second phases and plays N prompts of one round of it, each started by a start-breathing link and
played to its natural end. The runs:
  - flat-window: the flat orb in a window;
  - 3d-full: the 3D orb full screen (the default look);
  - settings: the 3D orb full screen, with the settings window shown, its statistics opened and
    the window closed again between prompts.
Memory (private dirty of the program and its web processes, and of the web process alone) is read
--settle seconds (10) after a prompt closed: before the first prompt, after the 1st and the 2nd,
and after every tenth. At the end the sessions recorded in the database are counted: one a prompt.
It prints a table of memory by prompts played and writes a plot of it beside (--plot).
Run it through scripts/measure --soak N, which builds the test program first.
"""
import argparse
import os
import pathlib
import sqlite3
import subprocess
import sys
import time
import urllib.parse
import json

sys.dont_write_bytecode = True  # nothing is written beside the tools
import frames  # noqa: E402
from frames import DATA_DIR  # noqa: E402
from idle_cpu import start_display  # noqa: E402
from startup_memory import descendants, rollup_kib  # noqa: E402

RUNS = {"flat-window": "flat-window", "3d-full": "3d-full", "settings": "3d-full"}
ADD_PRESET = """(() => {
  window.__soakPreset = null;
  window.__TOLVI__.invoke("breath_cycle_preset_create", { entity: { label: "Soak", description: "",
    pattern: { inhale: 1, hold_in: 1, exhale: 1, hold_out: 1 } } })
    .then((preset) => { window.__soakPreset = preset.id; }, (error) => { window.__soakPreset = String(error); });
  return true;
})()"""
CLOSE_SETTINGS = 'window.__TOLVI__.invoke("plugin:window|close", { label: window.__TOLVI__.label }), true'
STATISTICS_SHOWN = "document.body.innerText.includes('Streak')"
# The settings window's mounting, its section and its charts come in a moment.
SETTINGS_SHOWN_FOR = 2.0


# The 3D orb's canvas is on the page and not hidden (as it is while its context is lost).
ORB_DRAWN = """(() => {
  const canvas = document.querySelector('[data-testid="orb-canvas"]');
  return !!canvas && canvas.style.visibility !== "hidden" && canvas.width > 1;
})()"""


def poll(probe, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if probe():
            return True
        time.sleep(0.1)
    return False


def link(preset_id):
    pattern = {"Static": {"preset_id": preset_id, "countdown_seconds": 0.0, "rounds": 1}}
    return "tolviapp-io://start-breathing?pattern=" + urllib.parse.quote(json.dumps(pattern, separators=(",", ":")), safe="")


def memory_mib(program):
    """(all processes, web processes alone, the program's own process): private dirty in MiB."""
    total = web = own = 0
    for pid in descendants(program.pid):
        figures = rollup_kib(pid)
        if not figures:
            continue
        total += figures[1]
        if pid == program.pid:
            own = figures[1]
        try:
            if pathlib.Path(f"/proc/{pid}/comm").read_text().startswith("WebKitWebProces"):
                web += figures[1]
        except OSError:
            pass
    return total / 1024, web / 1024, own / 1024


def web_mappings(program):
    """{mapping: private dirty KiB} of the web processes: files and named regions by name,
    anonymous regions by their size, so that many buffers of one size show as one row."""
    totals = {}
    for pid in descendants(program.pid):
        try:
            if not pathlib.Path(f"/proc/{pid}/comm").read_text().startswith("WebKitWebProces"):
                continue
            lines = pathlib.Path(f"/proc/{pid}/smaps").read_text().splitlines()
        except OSError:
            continue
        name = ""
        for line in lines:
            head = line.split(None, 5)
            if "-" in head[0] and len(head) >= 5 and not head[0].endswith(":"):
                start, end = (int(part, 16) for part in head[0].split("-"))
                name = head[5] if len(head) > 5 else f"[anonymous {(end - start) // 1024} KiB]"
            elif head[0] == "Private_Dirty:":
                totals[name] = totals.get(name, 0) + int(head[1])
    return totals


def write_mappings(path, before, after):
    """The web processes' private dirty by mapping before the first prompt and after the last."""
    rows = sorted(set(before) | set(after), key=lambda name: -(after.get(name, 0) - before.get(name, 0)))
    with open(path, "w") as out:
        out.write("before MiB  after MiB  change MiB  mapping\n")
        for name in rows:
            b, a = before.get(name, 0) / 1024, after.get(name, 0) / 1024
            if max(a, b) >= 0.1:
                out.write(f"{b:10.1f} {a:10.1f} {a - b:+11.1f}  {name}\n")


def sessions_recorded(home):
    database = pathlib.Path(home) / DATA_DIR / "tolvi.db"
    with sqlite3.connect(f"file:{database}?mode=ro", uri=True) as connection:
        return connection.execute("SELECT COUNT(*) FROM breath_session_stats").fetchone()[0]


def visit_settings(control):
    control.ask("show", "settings")
    control.until("the settings window", lambda: (control.ask("window", "settings") or {}).get("visible"))
    control.until("the sidebar's Statistics entry", lambda: control.ask("eval", "settings", script=OPEN_STATISTICS))
    control.until("the statistics section", lambda: control.ask("eval", "settings", script=STATISTICS_SHOWN))
    time.sleep(SETTINGS_SHOWN_FOR)
    control.ask("eval", "settings", script=CLOSE_SETTINGS)
    control.until("the settings window to close", lambda: not (control.ask("window", "settings") or {}).get("visible"))


OPEN_STATISTICS = """(() => {
  const entry = Array.from(document.querySelectorAll('nav[aria-label="Settings sections"] li button'))
    .find((button) => button.textContent === "Statistics");
  if (entry) entry.click();
  return Boolean(entry);
})()"""


def one_run(options, display, run):
    """[(prompts played, all MiB, web MiB)] and the sessions recorded."""
    marks = {0, 1, 2} | set(range(10, options.prompts + 1, 10)) | {options.prompts}
    readings = []
    drawn = 0
    with frames.running(options, display, RUNS[run]) as (program, control, _start, env, home):
        for script in options.page_script:
            control.page(script)
        control.ask("eval", "settings", script=ADD_PRESET)
        control.until("the soak preset", lambda: control.ask("eval", "settings", script="window.__soakPreset"))
        preset = control.ask("eval", "settings", script="window.__soakPreset")
        if not isinstance(preset, int):
            sys.exit(f"the soak preset was not added: {preset}")
        time.sleep(options.settle)
        readings.append((0, *memory_mib(program)))
        before = web_mappings(program)
        for played in range(1, options.prompts + 1):
            if run == "settings":
                visit_settings(control)
            subprocess.run([options.shipped, link(preset)], env=env, cwd=home, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60, check=True)
            control.until("the prompt window", lambda: (control.ask("window", "breathing_prompt") or {}).get("visible"))
            if RUNS[run].startswith("3d"):
                drawn += poll(lambda: control.page(ORB_DRAWN), 5.0)
            control.until("the prompt to close", lambda: not (control.ask("window", "breathing_prompt") or {}).get("visible"),
                          timeout=120)
            if played in marks:
                time.sleep(options.settle)
                readings.append((played, *memory_mib(program)))
                print(f"  {run}: {played} prompts, {readings[-1][1]:.1f} MiB ({readings[-1][2]:.1f} web, "
                      f"{readings[-1][3]:.1f} the program's own)", file=sys.stderr,
                      flush=True)
        if options.mappings:
            write_mappings(f"{options.mappings}-{run}.txt", before, web_mappings(program))
        if RUNS[run].startswith("3d"):
            print(f"  {run}: the 3D orb drew in {drawn} of {options.prompts} prompts", file=sys.stderr, flush=True)
        return readings, sessions_recorded(home)


def plot(results, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    figure, axes = plt.subplots(figsize=(8, 5))
    for run, (readings, _) in results.items():
        axes.plot([r[0] for r in readings], [r[1] for r in readings], marker="o", label=f"{run}, all processes")
        axes.plot([r[0] for r in readings], [r[2] for r in readings], linestyle="--", label=f"{run}, web process")
    axes.axhline(80e6 / 2**20, color="grey", linewidth=0.8, label="80 MB")
    axes.set_xlabel("prompts played")
    axes.set_ylabel("private dirty, MiB")
    axes.legend(fontsize="small")
    axes.grid(alpha=0.3)
    figure.savefig(path, dpi=100, bbox_inches="tight")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--soak", dest="prompts", type=int, required=True, metavar="N")
    parser.add_argument("--program", default="build/dev/tests/system/tolvi_under_test")
    parser.add_argument("--shipped", default="build/dev/src/tolvi")
    parser.add_argument("--runs", default=",".join(RUNS), help=f"some of {', '.join(RUNS)}")
    parser.add_argument("--settle", type=float, default=10.0, help="seconds from a prompt's close to the reading")
    parser.add_argument("--plot", default="soak.png", help="where the plot goes; empty: none")
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE")
    parser.add_argument("--page-script", action="append", default=[], help="evaluated in the prompt page first")
    parser.add_argument("--mappings", metavar="PREFIX",
                        help="write the web process's memory by mapping, before and after, to PREFIX-<run>.txt")
    options = parser.parse_args()
    options.program = os.path.abspath(options.program)
    options.shipped = os.path.abspath(options.shipped)

    display, name = start_display()
    manager = subprocess.Popen(["openbox", "--sm-disable"], env=dict(os.environ, DISPLAY=name),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        results = {run: one_run(options, name, run) for run in options.runs.split(",")}
    finally:
        manager.terminate()
        manager.wait(timeout=10)
        display.terminate()
        display.wait(timeout=10)
    counts = sorted({r[0] for readings, _ in results.values() for r in readings})
    print("Private dirty MiB after the prompts played, all processes (web process alone):")
    print("| run | " + " | ".join(str(c) for c in counts) + " | sessions recorded |")
    print("|---|" + "---|" * len(counts) + "---|")
    for run, (readings, recorded) in results.items():
        by_count = {r[0]: r for r in readings}
        cells = [f"{by_count[c][1]:.1f} ({by_count[c][2]:.1f})" if c in by_count else "-" for c in counts]
        print(f"| {run} | " + " | ".join(cells) + f" | {recorded} of {options.prompts} |")
    if options.plot:
        plot(results, options.plot)
        print(f"plot: {os.path.abspath(options.plot)}")


if __name__ == "__main__":
    main()
