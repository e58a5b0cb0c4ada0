#!/usr/bin/env python3
"""Measures the program's start-up time and its idle memory on this machine.

Starts the real program (the release build unless --program says otherwise) under Xvfb on a private
session bus, in a temporary home, and reports:
  - the time from process start to the log line "schedulers started";
  - once the four pages have loaded and the program idles, the proportional set size (PSS) and the
    private dirty memory of the program and all its web processes together.
It starts the program five times (--runs N: N times), in a fresh home on a fresh bus each time, and
reports every run and the medians, with the CPU time the processes used and how busy they still
were in the last seconds before the memory was read. --details N adds each process's figures and
its N largest mappings; --trace prints when each line of the program's output arrived; --env
NAME=VALUE sets a variable for the program (to try a setting without rebuilding); --later-start
starts each run on the data folder an unmeasured start left, so the database is there (a user's
usual start) instead of made by the run (a first start: its tables and built-in rows written).
PSS divides shared pages among every process that maps them, so it drops while other programs on
the machine use the same libraries; private dirty memory does not, nor does the isolated PSS
(pagemap.py) it reports beside them when it can read the page frames (as root), per process and
in all. (The first shows are measured by first_show.py, scripts/measure --first-show.)
Run it through scripts/measure, which builds the release program first.
"""
import argparse
import collections
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import contextlib

import pagemap

SETTINGS = ('{"pattern":{"Static":{"preset_id":1,"countdown_seconds":10.0,"rounds":8}},'
            '"scheduler":{"interval":{"mode":"fixed","minutes":45}},"completed_onboarding":true}')
DISPLAY = None  # set once Xvfb has picked its display
DATA = ".local/share/io.tolviapp.breathe.app"
# The data folder an earlier start left (--later-start): copied into each fresh home.
EARLIER_DATA = None
IDLE_WINDOW = 3.0

Run = collections.namedtuple("Run", "startup pss dirty cpu idle_cpu names isolated each")


def descendants(pid):
    """The process and every process below it."""
    children = {}
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(entry.name))
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(children.get(p, []))
    return found


def rollup_kib(pid):
    """PSS and private dirty of one process, or None once it is gone."""
    try:
        rollup = pathlib.Path(f"/proc/{pid}/smaps_rollup").read_text()
    except OSError:
        return None
    values = {}
    for line in rollup.splitlines():
        key, _, value = line.partition(":")
        if key in ("Pss", "Private_Dirty"):
            values[key] = int(value.split()[0])
    return values.get("Pss", 0), values.get("Private_Dirty", 0)


def cpu_seconds(pids):
    """User and system time the processes have used so far."""
    ticks = 0
    for pid in pids:
        try:
            fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        ticks += int(fields[11]) + int(fields[12])
    return ticks / os.sysconf("SC_CLK_TCK")


def largest_mappings(pid, count):
    """The mappings holding the most PSS, summed by what they map (a file, [heap], anonymous)."""
    totals = {}
    try:
        lines = pathlib.Path(f"/proc/{pid}/smaps").read_text().splitlines()
    except OSError:
        return []
    name = ""
    for line in lines:
        head = line.split(None, 5)
        if "-" in head[0] and len(head) >= 5 and not head[0].endswith(":"):
            name = head[5] if len(head) > 5 else "[anonymous]"
            continue
        key, _, value = line.partition(":")
        if key in ("Pss", "Private_Dirty"):
            entry = totals.setdefault(name, [0, 0])
            entry[0 if key == "Pss" else 1] += int(value.split()[0])
    return sorted(totals.items(), key=lambda item: -item[1][0])[:count]


def processes(pid):
    out = []
    for p in descendants(pid):
        figures = rollup_kib(p)
        try:
            name = pathlib.Path(f"/proc/{p}/comm").read_text().strip()
        except OSError:
            continue
        if figures:
            out.append((p, name, *figures))
    return out


def fresh_home(settings=SETTINGS):
    home = pathlib.Path(tempfile.mkdtemp(prefix="tolvi-measure-"))
    data = home / DATA
    if EARLIER_DATA:
        shutil.copytree(EARLIER_DATA, data)
    else:
        data.mkdir(parents=True)
    if settings is not None:  # None: a first start, with no settings file yet
        (data / "settings.json").write_text(settings)
    (home / "run").mkdir(mode=0o700)
    return home


def private_bus(home, display, extra_env):
    """The environment of a program in `home` on `display`, with a session bus of its own started
    for it and `extra_env` on top: (environment, the bus's pid)."""
    env = dict(os.environ, HOME=str(home), XDG_RUNTIME_DIR=str(home / "run"), DISPLAY=display)
    for key in ("XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "DBUS_SESSION_BUS_ADDRESS"):
        env.pop(key, None)
    bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                         capture_output=True, text=True, env=env, check=True).stdout.split()
    env["DBUS_SESSION_BUS_ADDRESS"], bus_pid = bus[0], int(bus[1])
    env.update(extra_env)
    return env, bus_pid


@contextlib.contextmanager
def private_session(extra_env, settings=SETTINGS, display=None):
    """A fresh home with the settings, and a session bus of its own: (environment, home)."""
    home = fresh_home(settings)
    env, bus_pid = private_bus(home, display or DISPLAY, extra_env)
    a11y = start_accessibility_bus(env)
    try:
        yield env, home
    finally:
        if a11y:
            a11y.terminate()
            a11y.wait(timeout=10)
        os.kill(bus_pid, 15)
        shutil.rmtree(home, ignore_errors=True)


def start_accessibility_bus(env):
    """The accessibility bus a desktop session starts as it begins (at-spi's autostart entry).

    Without it GTK's start in the program would wait while the session bus starts one for it,
    which happens once in a session, not at each start of a program.
    """
    launcher = "/usr/libexec/at-spi-bus-launcher"
    if not os.path.exists(launcher):
        return None
    proc = subprocess.Popen([launcher, "--launch-immediately"], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    subprocess.run(["gdbus", "wait", "--session", "--timeout", "10", "org.a11y.Bus"], env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return proc


def one_run(program, settle, extra_env, details, trace):
    with private_session(extra_env) as (env, _home):
        # The bus comes first, so the program's clock starts at its own start.
        started = time.monotonic()
        proc = subprocess.Popen([str(program)], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
        startup = None
        for line in proc.stdout:
            if trace:
                print(f"  {(time.monotonic() - started) * 1000:7.1f} ms  {line.rstrip()}")
            if line.rstrip().endswith("schedulers started"):
                startup = time.monotonic() - started
                break
        if startup is None:
            sys.exit("the program ended before it started its schedulers")
        # Kept read, so a program that goes on writing never blocks on a full pipe.
        threading.Thread(target=proc.stdout.read, daemon=True).start()
        # The last seconds of the wait tell whether the idle program still works.
        window = min(IDLE_WINDOW, settle / 2)
        time.sleep(settle - window)
        before = cpu_seconds(descendants(proc.pid))
        time.sleep(window)
        pids = descendants(proc.pid)
        total_cpu = cpu_seconds(pids)
        idle_cpu = (total_cpu - before) / window * 100
        found = processes(proc.pid)
        isolated = pagemap.isolated_pss_kib([p[0] for p in found])
        each = [(name, pss / 1024, dirty / 1024, isolated[0][pid] / 1024 if isolated else None)
                for pid, name, pss, dirty in found]
        if details:
            for pid, name, pss, dirty in found:
                print(f"  {name:16} pid {pid:7}  PSS {pss / 1024:6.1f} MiB  private dirty {dirty / 1024:6.1f} MiB")
                for mapping, (m_pss, m_dirty) in largest_mappings(pid, details):
                    print(f"      {m_pss / 1024:6.1f} {m_dirty / 1024:6.1f}  {mapping}")
        proc.terminate()
        proc.wait(timeout=10)
        return Run(startup * 1000, sum(p[2] for p in found) / 1024, sum(p[3] for p in found) / 1024, total_cpu,
                   idle_cpu, sorted({p[1] for p in found}), isolated[1] / 1024 if isolated else None, each)


def prepare_earlier_start(program, extra_env):
    """Starts the program once, unmeasured, and keeps the data folder it left: its database made."""
    global EARLIER_DATA
    kept = pathlib.Path(tempfile.mkdtemp(prefix="tolvi-measure-data-")) / "data"
    with private_session(extra_env) as (env, home):
        proc = subprocess.Popen([str(program)], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
        for line in proc.stdout:
            if line.rstrip().endswith("schedulers started"):
                break
        threading.Thread(target=proc.stdout.read, daemon=True).start()
        time.sleep(2)
        proc.terminate()
        proc.wait(timeout=10)
        shutil.copytree(home / DATA, kept, ignore=shutil.ignore_patterns("*.lock", "webview*"))
    EARLIER_DATA = kept


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default="build/release/src/tolvi")
    parser.add_argument("--settle", type=float, default=8.0, help="seconds to let the pages load and idle")
    parser.add_argument("--runs", type=int, default=5, help="how many times to start the program")
    parser.add_argument("--details", type=int, default=0, metavar="N",
                        help="show each process and its N largest mappings")
    parser.add_argument("--trace", action="store_true", help="show when each output line arrived")
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE")
    parser.add_argument("--later-start", action="store_true",
                        help="start on the data an earlier start left (its database made), not on a first start's")
    args = parser.parse_args()
    program = pathlib.Path(args.program).resolve()
    extra_env = dict(item.split("=", 1) for item in args.env)
    # A program just built sits in unwritten page-cache pages, which count as private dirty memory
    # of every process that maps them until they are written back.
    os.sync()

    display = start_display()
    results = []
    try:
        if args.later_start:
            prepare_earlier_start(program, extra_env)
        for number in range(args.runs):
            run = one_run(program, args.settle, extra_env, args.details, args.trace)
            results.append(run)
            print(f"run {number + 1}: start-up {run.startup:4.0f} ms  PSS {run.pss:6.1f} MiB"
                  f"  private dirty {run.dirty:6.1f} MiB  CPU {run.cpu:5.2f} s, idle {run.idle_cpu:4.1f}%"
                  f"  ({', '.join(run.names)})"
                  + (f"  isolated PSS {run.isolated:6.1f} MiB" if run.isolated is not None else ""), flush=True)
    finally:
        display.terminate()
        if EARLIER_DATA:
            shutil.rmtree(EARLIER_DATA.parent, ignore_errors=True)

    def median(field, unit, mebibytes=False):
        values = [getattr(run, field) for run in results]
        middle = statistics.median(values)
        text = f"{middle:.1f} {unit} ({min(values):.1f}-{max(values):.1f})"
        return text + (f", {middle * 1.048576:.1f} MB" if mebibytes else "")

    print(f"medians of {len(results)} runs (lowest-highest):")
    print(f"  start-up to 'schedulers started'   {median('startup', 'ms')}")
    print(f"  PSS, all processes together       {median('pss', 'MiB', True)}")
    print(f"  private dirty, all together       {median('dirty', 'MiB', True)}")
    print(f"  CPU time used until then          {median('cpu', 's')}")
    print(f"  CPU use in the last {IDLE_WINDOW:.0f} s of idling  {median('idle_cpu', '%')}")
    print_isolated_and_processes(results)


def spread(values):
    middle = statistics.median(values)
    return f"{middle:6.1f} ({min(values):.1f}-{max(values):.1f})"


def print_isolated_and_processes(results):
    """Isolated PSS in all, and each kind of process's figures (summed where a kind runs twice)."""
    if results and all(run.isolated is not None for run in results):
        print(f"  isolated PSS, all together        {spread([run.isolated for run in results])} MiB")
    else:
        print("  isolated PSS: the page frames cannot be read here (needs root)")
    by_name = collections.defaultdict(lambda: collections.defaultdict(list))
    for run in results:
        summed = collections.defaultdict(lambda: [0.0, 0.0, 0.0])
        for name, pss, dirty, isolated in run.each:
            summed[name][0] += pss
            summed[name][1] += dirty
            summed[name][2] += isolated if isolated is not None else float("nan")
        for name, (pss, dirty, isolated) in summed.items():
            by_name[name]["pss"].append(pss)
            by_name[name]["dirty"].append(dirty)
            by_name[name]["isolated"].append(isolated)
    print("  per process, MiB:            PSS               private dirty     isolated PSS")
    for name, figures in sorted(by_name.items()):
        print(f"    {name:24} {spread(figures['pss']):17} {spread(figures['dirty']):17} {spread(figures['isolated'])}")


def start_xvfb():
    """An Xvfb on a display number it picks itself, so measurements beside it never clash:
    (the process, the display's name)."""
    read_end, write_end = os.pipe()
    display = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24",
                                "-nolisten", "tcp"], pass_fds=(write_end,),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as numbers:
        number = numbers.readline().strip()
    if not number:
        display.kill()
        sys.exit("Xvfb did not start")
    return display, f":{number}"


def start_display():
    """The Xvfb every run of this tool uses."""
    global DISPLAY
    display, DISPLAY = start_xvfb()
    return display


if __name__ == "__main__":
    main()
