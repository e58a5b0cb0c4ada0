#!/usr/bin/python3
"""Crash safety of what the program writes: the test build of the program (with its control
channel) in a temporary home under its own Xvfb, killed with SIGKILL at a random moment while its
settings page saves settings and records sessions as fast as it can and its micro-breath window is
moved about, then started again, a number of rounds. After each kill the next start must read
everything the last one wrote:
  - settings.json and the window position file still read as JSON records, and the settings hold
    at least the last save the page saw acknowledged, as the program itself loads them;
  - the database passes PRAGMA integrity_check and holds every session whose create was
    acknowledged.

Run under a private session bus: `dbus-run-session -- python3 crash_safety_test.py --program …`.
Standard library only."""
import argparse
import json
import os
import random
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # nothing of the test's is written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import check, fail, private_env, process_stats, start, start_xvfb, stop, wait_for  # noqa: E402
from program_system_test import DATA_DIR, PAGE_STATE, SETTINGS, Control, mounted  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TRACKED = "micro_breath_reminders"

# Saves settings with a growing interval and records sessions, each as soon as the previous one is
# answered; window.__crash holds the last acknowledged interval and the count of acknowledged
# creates.
WRITERS = """((base, first) => {
  const invoke = window.__TOLVI__.invoke;
  window.__crash = { settings: null, sessions: 0, error: null };
  const stop = (error) => { window.__crash.error = String(error); };
  (async () => {
    for (let n = first; ; n++) {
      const settings = { ...base, micro_reminders: { ...base.micro_reminders, interval_minutes: n } };
      await invoke("save_settings", { newSettings: settings });
      window.__crash.settings = n;
    }
  })().catch(stop);
  (async () => {
    for (let n = 0; ; n++) {
      const started = new Date(Date.UTC(2024, 0, 1) + n * 1000).toISOString();
      await invoke("breath_session_stats_create", { entity: { started_date: started, completed_date: null,
        completion_type: "finished", sequences: [{ phases: [{ phase_type: "inhale", duration_ms: 4000,
        completion_rate: 1.0 }] }] } });
      window.__crash.sessions++;
    }
  })().catch(stop);
  return true;
})(%s, %d)"""


class Channel(Control):
    """The control channel, whose failures the test can take up: ConnectionError instead of failing."""

    def ask(self, op, window, **fields):
        number = next(self.ids)
        try:
            self.socket.sendall((json.dumps({"id": number, "op": op, "window": window, **fields}) + "\n").encode())
            while True:
                line = self.reader.readline()
                if not line:
                    raise ConnectionError(f"the control channel closed while {op} {window} was asked")
                answer = json.loads(line)
                if answer.get("id") == number:
                    return (True, answer.get("value")) if answer.get("ok") else (False, answer.get("error"))
        except (OSError, socket.timeout) as error:
            raise ConnectionError(f"no answer to {op} {window} ({error})") from error


def connect_when_mounted(path, program, round_number):
    """The control channel once the settings page has mounted. Right after a restart the channel
    has been seen to drop its first connection (reset by peer, the program running on); such a
    connection is made again, a few times at most."""
    for _ in range(5):
        control = Channel(path, program)
        try:
            wait_for("the settings page to mount", lambda: mounted(control.page("settings", PAGE_STATE)))
            return control
        except ConnectionError as error:
            if program.poll() is not None:
                control.close()
                fail(f"round {round_number}: the program ended with {program.returncode} ({error})")
            print(f"(round {round_number}: {error}; connecting again; {main_thread_state(control)})", flush=True)
            control.close()
    fail(f"round {round_number}: the control channel kept dropping")


def main_thread_state(control):
    """Whether the program's main thread answers while its page does not, and the dialogs it shows:
    what tells a stuck page from a stuck program."""
    try:
        ok, dialogs = control.ask("dialogs", "")
    except ConnectionError as error:
        return f"the main thread does not answer either ({error})"
    return f"the main thread answers, dialogs shown: {dialogs!r}" if ok else f"dialogs: {dialogs}"


def wait_until_ended(group):
    """Until no process of the killed group runs any more (zombies aside): the web engine's processes
    die after the program on a loaded machine, and the next start must not meet their files' locks."""
    def alive():
        return any(fields[0] != "Z" and int(fields[2]) == group for _, fields in process_stats())

    wait_for(f"the processes of group {group} to end", lambda: not alive())


def database_rows(path):
    """(integrity_check's answer, rows); the connection rolls back what a killed program left half done."""
    connection = sqlite3.connect(path, timeout=10)
    try:
        integrity = connection.execute("PRAGMA integrity_check").fetchone()[0]
        rows = connection.execute("SELECT COUNT(*) FROM breath_session_stats").fetchone()[0]
    finally:
        connection.close()
    return integrity, rows


def read_json(path):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError) as error:
        fail(f"{path} does not read after the kill: {error}")


def check_after_kill(lines, home, acked_settings, acked_sessions, round_number):
    data = os.path.join(home, DATA_DIR)
    refused = [line for line in lines.seen if "settings file" in line and "failed" in line]
    if refused:
        fail(f"round {round_number}: the program did not load its settings: {refused}")
    settings = read_json(os.path.join(data, "settings.json"))
    interval = settings["micro_reminders"]["interval_minutes"]
    if acked_settings is not None and interval < acked_settings:
        fail(f"round {round_number}: settings hold interval {interval}, the page saw {acked_settings} saved")
    position_file = os.path.join(data, f"{TRACKED}_position.json")
    if os.path.exists(position_file):
        position = read_json(position_file)
        if not (isinstance(position.get("x"), int) and isinstance(position.get("y"), int)):
            fail(f"round {round_number}: the position file holds {position!r}")
    integrity, rows = database_rows(os.path.join(data, "tolvi.db"))
    if integrity != "ok":
        fail(f"round {round_number}: integrity_check says {integrity!r}")
    if rows < acked_sessions:
        fail(f"round {round_number}: {rows} sessions stored, {acked_sessions} acknowledged")
    return interval, rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True, help="the test build of the program")
    parser.add_argument("--rounds", type=int, default=8)
    parser.add_argument("--seed", type=int, default=None, help="the random kill times' seed (default: new each run)")
    options = parser.parse_args()
    options.program = os.path.abspath(options.program)
    seed = options.seed if options.seed is not None else random.randrange(1 << 30)
    print(f"(seed {seed}: --seed {seed} repeats this run's kill times)", flush=True)
    chance = random.Random(seed)

    home = tempfile.mkdtemp(prefix="tolvi-crash-")
    env = private_env(home)
    os.makedirs(os.path.join(home, DATA_DIR))
    with open(os.path.join(home, DATA_DIR, "settings.json"), "w") as f:
        json.dump(SETTINGS, f)
    xvfb, _, env["DISPLAY"] = start_xvfb(1280, 1024, env)
    watcher, watcher_lines = start(["/usr/bin/python3", os.path.join(HERE, "sni_watcher.py")], "watcher", env)
    program = control = None
    acked_settings, acked_sessions, next_interval, kills = None, 0, 1000, []
    try:
        watcher_lines.expect(r"^watcher: ready")
        for round_number in range(options.rounds + 1):
            # Its own process group, so that the kill takes the web engine's processes with it.
            program, lines = start([options.program], f"program (round {round_number})", env, stdin=subprocess.DEVNULL,
                                   cwd=home, start_new_session=True)
            control = connect_when_mounted(os.path.join(env["XDG_RUNTIME_DIR"], "tolvi-control.sock"), program,
                                           round_number)
            interval, rows = check_after_kill(lines, home, acked_settings, acked_sessions, round_number)
            next_interval = max(next_interval, interval) + 1
            if round_number == options.rounds:
                break

            control.page("settings", WRITERS % (json.dumps(SETTINGS), next_interval))
            deadline = time.monotonic() + chance.uniform(0.5, 3.0)
            state = {}
            while time.monotonic() < deadline:
                control.must("move", TRACKED, x=chance.randrange(0, 1000), y=chance.randrange(0, 800))
                time.sleep(chance.uniform(0.05, 0.6))
                # As JSON text, and a read that fails is skipped: the last state read is a lower
                # bound of what was acknowledged, and WebKit has been seen to refuse one read of the
                # object under load ("Unsupported result type").
                ok, read = control.ask("eval", "settings", script="JSON.stringify(window.__crash)")
                if not ok:
                    print(f"(round {round_number}: a read of the page's state failed: {read})", flush=True)
                    continue
                state = json.loads(read)
                if state.get("error"):
                    fail(f"round {round_number}: the page's writes failed: {state['error']}")
            os.killpg(program.pid, signal.SIGKILL)
            program.wait()
            wait_until_ended(program.pid)
            control.close()
            control = None
            acked_settings = state.get("settings", acked_settings) or acked_settings
            acked_sessions = rows + state.get("sessions", 0)
            kills.append((state.get("settings"), state.get("sessions", 0)))
        check(True, f"{options.rounds} kills with SIGKILL: every file reads, integrity_check is ok, "
                    f"no acknowledged save or session lost ({acked_sessions} sessions acknowledged, acknowledged "
                    f"saves and creates a round before each kill: {kills})")
    except ConnectionError as error:
        fail(str(error))
    except SystemExit:
        # What the program said last, and how it ended, once its output is all read.
        if program:
            try:
                program.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass
            time.sleep(0.5)
            print(f"--- the last program's exit status: {program.poll()}; its last lines:")
            print("\n".join(lines.seen[-60:]), flush=True)
        raise
    finally:
        if control:
            control.close()
        if program and program.poll() is None:
            os.killpg(program.pid, signal.SIGKILL)
            program.wait()
        for child in (watcher, xvfb):
            stop(child)
    shutil.rmtree(home, ignore_errors=True)
    print("the program's files survive kill -9", flush=True)


if __name__ == "__main__":
    main()
