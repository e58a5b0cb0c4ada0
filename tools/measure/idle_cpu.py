#!/usr/bin/env python3
"""Measures what the idle program costs in CPU over a long window.

Starts the real program (the release build unless --program says otherwise) under its own Xvfb on a
private session bus, in a temporary home with auto-pause on, lets it settle (--settle, 60 s), then
reads the user and system ticks of the program and of every process below it (its web processes)
before and after an idle window (--idle, 600 s). Reports the share of one core for each process and
each of its threads, and for all of them together.

A machine busy with other work inflates the figures a little (caches, scheduler), but ticks are
counted only while a thread runs, so the per-thread ticks say what the program itself did.
Run it through scripts/measure --idle N, which builds the release program first, or directly.
"""
import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # nothing is written beside the tools
from startup_memory import SETTINGS, descendants, private_bus  # noqa: E402
from startup_memory import start_xvfb as start_display  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")


def stat_fields(path):
    """The fields of a stat file after the command name, and the name itself."""
    text = path.read_text()
    head, _, tail = text.rpartition(")")
    return head.partition("(")[2], tail.split()


def process_ticks(pids):
    """{pid: ticks} of the processes, their ended threads included."""
    out = {}
    for pid in pids:
        try:
            out[pid] = sum(int(field) for field in stat_fields(pathlib.Path(f"/proc/{pid}/stat"))[1][11:13])
        except OSError:
            continue
    return out


def thread_ticks(pids, field="ticks"):
    """{(pid, process name, thread name, tid): ticks} for every thread of the processes; with
    field="ns", (nanoseconds run, times woken) instead: the run time from schedstat, which is exact
    where the ticks are a sample (a thread woken by a timer tends to run just when the tick is
    taken), and the times the thread went to sleep and was woken again (its voluntary switches),
    which is what a timer or a poll costs beyond its own work."""
    out = {}
    for pid in pids:
        try:
            process = pathlib.Path(f"/proc/{pid}/comm").read_text().strip()
            tasks = list(pathlib.Path(f"/proc/{pid}/task").iterdir())
        except OSError:
            continue
        for task in tasks:
            try:
                name, fields = stat_fields(task / "stat")
                if field == "ns":
                    ran = int((task / "schedstat").read_text().split()[0])
                    woken = next(int(line.split()[1]) for line in (task / "status").read_text().splitlines()
                                 if line.startswith("voluntary_ctxt_switches"))
            except OSError:
                continue
            out[(pid, process, name, int(task.name))] = (ran, woken) if field == "ns" else int(fields[11]) + int(fields[12])
    return out


def start_program(program, display, home, extra_env):
    """The program on a private bus; returns (process, bus pid) once its schedulers run."""
    data = home / ".local/share/io.tolviapp.breathe.app"
    data.mkdir(parents=True)
    (data / "settings.json").write_text(SETTINGS[:-1] + ',"auto_pause":{"enabled":true}}')
    (home / "run").mkdir(mode=0o700)
    env, bus_pid = private_bus(home, display, extra_env)
    proc = subprocess.Popen([str(program)], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
    for line in proc.stdout:
        if line.rstrip().endswith("schedulers started"):
            break
    else:
        os.kill(bus_pid, 15)
        sys.exit("the program ended before it started its schedulers")
    # Kept read, so a program that goes on writing never blocks on a full pipe.
    threading.Thread(target=proc.stdout.read, daemon=True).start()
    return proc, bus_pid


def report_run_time(before, after, seconds):
    """before and after: thread (nanoseconds, wakes)."""
    used = {key: tuple(now - then for now, then in zip(value, before.get(key, (0, 0)))) for key, value in after.items()}
    print("the same window in run time (schedstat), share of one core, and wakes a minute:")
    for (pid, process, thread, tid), (ns, woken) in sorted(used.items(), key=lambda item: -item[1][0]):
        if ns >= 1_000_000 or woken:
            print(f"  {process:16} {thread:16} tid {tid:7}  {ns / 1e6:8.1f} ms  {ns / 1e9 / seconds * 100:6.3f} %"
                  f"  {woken / seconds * 60:7.1f} wakes/min")
    total = sum(ns for ns, _ in used.values())
    woken = sum(w for _, w in used.values())
    print(f"  all threads together {total / 1e6:8.1f} ms  {total / 1e9 / seconds * 100:6.3f} %"
          f"  {woken / seconds * 60:7.1f} wakes/min")


def report(before, after, seconds):
    """before and after: (process ticks, thread ticks)."""
    names = {key[0]: key[1] for key in after[1]}
    per_process = {(pid, names.get(pid, "?")): ticks - before[0].get(pid, 0) for pid, ticks in after[0].items()}
    rows = []
    for key, ticks in after[1].items():
        used = ticks - before[1].get(key, 0)
        if used:
            rows.append((key, used))
    total = sum(per_process.values())
    share = lambda ticks: ticks / TICK / seconds * 100
    print(f"idle window {seconds:.0f} s, {TICK} ticks a second; share of one core:")
    for (pid, name), ticks in sorted(per_process.items(), key=lambda item: -item[1]):
        print(f"  {name:16} pid {pid:7}  {ticks:5} ticks  {share(ticks):6.3f} %")
        for (p, _, thread, tid), used in sorted(rows, key=lambda row: -row[1]):
            if p == pid:
                print(f"      {thread:16} tid {tid:7}  {used:5} ticks  {share(used):6.3f} %")
    print(f"  all processes together   {total:5} ticks  {share(total):6.3f} %")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default="build/release/src/tolvi")
    parser.add_argument("--settle", type=float, default=60.0, help="seconds to idle before the window")
    parser.add_argument("--idle", type=float, default=600.0, help="seconds of the measured window")
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE")
    args = parser.parse_args()
    program = pathlib.Path(args.program).resolve()
    extra_env = dict(item.split("=", 1) for item in args.env)

    display, name = start_display()
    home = pathlib.Path(tempfile.mkdtemp(prefix="tolvi-idle-"))
    bus_pid = None
    try:
        proc, bus_pid = start_program(program, name, home, extra_env)
        time.sleep(args.settle)
        pids = descendants(proc.pid)
        before = process_ticks(pids), thread_ticks(pids)
        run_before = thread_ticks(pids, "ns")
        started = time.monotonic()
        time.sleep(args.idle)
        pids = descendants(proc.pid)
        after = process_ticks(pids), thread_ticks(pids)
        run_after = thread_ticks(pids, "ns")
        seconds = time.monotonic() - started
        report(before, after, seconds)
        report_run_time(run_before, run_after, seconds)
        proc.terminate()
        proc.wait(timeout=10)
    finally:
        if bus_pid:
            os.kill(bus_pid, 15)
        display.terminate()
        display.wait(timeout=10)
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
