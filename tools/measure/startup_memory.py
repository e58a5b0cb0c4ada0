#!/usr/bin/env python3
"""Measures the program's start-up time and its idle memory on this machine.

Starts the real program (the release build unless --program says otherwise) under Xvfb on a private
session bus, in a temporary home, and reports:
  - the time from process start to the log line "schedulers started";
  - once the four pages have loaded and the program idles, the proportional set size (PSS) and the
    private dirty memory of the program and all its web processes together.
Run it through scripts/measure, which builds the release program first.
"""
import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

SETTINGS = ('{"pattern":{"Static":{"preset_id":1,"countdown_seconds":10.0,"rounds":8}},'
            '"scheduler":{"interval":{"mode":"fixed","minutes":45}},"completed_onboarding":true}')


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


def memory_kib(pids):
    pss = private_dirty = 0
    names = []
    for pid in pids:
        try:
            rollup = pathlib.Path(f"/proc/{pid}/smaps_rollup").read_text()
            names.append(pathlib.Path(f"/proc/{pid}/comm").read_text().strip())
        except OSError:
            continue
        for line in rollup.splitlines():
            key, _, value = line.partition(":")
            if key == "Pss":
                pss += int(value.split()[0])
            elif key == "Private_Dirty":
                private_dirty += int(value.split()[0])
    return pss, private_dirty, names


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default="build/release/src/tolvi")
    parser.add_argument("--settle", type=float, default=8.0, help="seconds to let the pages load and idle")
    args = parser.parse_args()
    program = pathlib.Path(args.program).resolve()

    home = pathlib.Path(tempfile.mkdtemp(prefix="tolvi-measure-"))
    data = home / ".local/share/io.tolviapp.breathe.app"
    data.mkdir(parents=True)
    (data / "settings.json").write_text(SETTINGS)
    runtime_dir = home / "run"
    runtime_dir.mkdir(mode=0o700)
    env = dict(os.environ, HOME=str(home), XDG_RUNTIME_DIR=str(runtime_dir))
    for key in ("XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME"):
        env.pop(key, None)

    # The display and the bus come first, so the program's clock starts at its own start.
    display = subprocess.Popen(["Xvfb", ":97", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.0)
    env["DISPLAY"] = ":97"
    bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                         capture_output=True, text=True, env=env, check=True).stdout.split()
    env["DBUS_SESSION_BUS_ADDRESS"], bus_pid = bus[0], int(bus[1])
    try:
        started = time.monotonic()
        proc = subprocess.Popen([str(program)], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=env)
        startup = None
        for line in proc.stdout:
            if line.rstrip().endswith("schedulers started"):
                startup = time.monotonic() - started
                break
        if startup is None:
            sys.exit("the program ended before it started its schedulers")
        time.sleep(args.settle)
        pss, dirty, names = memory_kib(descendants(proc.pid))
        print(f"start-up to 'schedulers started': {startup * 1000:.0f} ms")
        print(f"idle memory of {len(names)} processes ({', '.join(sorted(set(names)))}):")
        print(f"  PSS           {pss / 1024:.1f} MiB")
        print(f"  private dirty {dirty / 1024:.1f} MiB")
        proc.terminate()
        proc.wait(timeout=10)
    finally:
        os.kill(bus_pid, 15)
        display.terminate()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
