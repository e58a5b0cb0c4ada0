#!/usr/bin/python3
"""The program against a hostile world, on the desktop stack (start it with `xvfb-run -a
dbus-run-session -- python3 hardening_system_test.py --program … --shipped …`):
  - a second launch whose message is over the limit is refused by the sender, with a non-zero
    exit and a line on standard error, and the running program still owns its socket;
  - a launch with another runtime folder but the same data folder hands over to the running one;
  - the shipped launcher starts the program beside its own file, never one found through a link's
    folder, the working folder or PATH, and fails with a message when that program is missing;
  - no process the program starts (the web engine's) holds any of its sockets or files (the test
    build's control socket too), and a hung
    web process left by a killed program does not stop the next launch;
  - a database that is not one stops start-up with a message dialog naming the fault and the log
    file, and the program ends once the dialog is closed;
  - a start that fails before its windows exist (no HOME, a FIFO as the log file or the journal, a
    data folder it cannot write)
    shows that dialog too, logs why where it can, and never hangs on the odd file.

Standard library only; the tray stand-in (sni_watcher.py) uses Debian's python3-gi."""
import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing of the test's is written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import TIMEOUT, check, comm, descendants, parse_paths, private_env, start, stop, wait_for  # noqa: E402
from program_system_test import DATA_DIR, SETTINGS, Control  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
LOG_FILE = ".local/state/io.tolviapp.breathe.app/logs/tolvi.log"
WEB_PROCESSES = ("WebKitWebProces", "WebKitNetworkPr")  # as /proc/<pid>/comm cuts them


def prepared_home(settings=True):
    home = tempfile.mkdtemp(prefix="tolvi-hardening-")
    os.makedirs(os.path.join(home, DATA_DIR))
    if settings:
        with open(os.path.join(home, DATA_DIR, "settings.json"), "w") as f:
            json.dump(SETTINGS, f)
    return home


def launch(program, env, home, *args):
    return subprocess.run([program, *args], env=env, cwd=home, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=TIMEOUT)


def open_files(pid):
    """What the process's descriptors point at ("socket:[123]", a path, ...)."""
    targets = set()
    try:
        names = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return targets
    for name in names:
        try:
            targets.add(os.readlink(f"/proc/{pid}/fd/{name}"))
        except OSError:
            pass
    return targets


def web_processes(program):
    found = {comm(pid): pid for pid in descendants(program.pid) if comm(pid) in WEB_PROCESSES}
    return found if len(found) == len(WEB_PROCESSES) else None


def without_display(env):
    return {k: v for k, v in env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}


def check_over_long_hand_over(options, env, home, lines):
    # Eleven arguments of 100 kB: over the 1 MiB a hand-over takes, under what exec allows. Without a
    # display, so the refusal is a line on standard error and no dialog waits for someone to close it.
    refused = launch(options.shipped, without_display(env), home, *(["x" * 100_000] * 11))
    check(refused.returncode != 0 and "over the limit of 1048576 bytes" in refused.stderr,
          f"an over-long hand-over fails with a line naming the limit ({refused.returncode}: {refused.stderr.strip()[:300]})")
    handed = launch(options.shipped, env, home, "tolviapp-io://still-the-first")
    check(handed.returncode == 0, f"the next launch hands over ({handed.returncode}: {handed.stderr.strip()})")
    lines.expect(r'deep link received urls=\["tolviapp-io://still-the-first"\]')
    print("ok: the running program still owns its socket", flush=True)


def check_other_runtime_folder(options, env, home, lines):
    other = dict(env, XDG_RUNTIME_DIR=os.path.join(home, "run-of-another-login"))
    os.makedirs(other["XDG_RUNTIME_DIR"], 0o700)
    handed = launch(options.shipped, other, home, "tolviapp-io://from-another-login")
    check(handed.returncode == 0,
          f"a launch with another runtime folder exits with 0 ({handed.returncode}: {handed.stderr.strip()})")
    lines.expect(r'deep link received urls=\["tolviapp-io://from-another-login"\]')
    print("ok: and its link reached the program running on the same data folder", flush=True)


def check_launcher_starts_its_own_program(options, env, home):
    """The launcher starts the program beside its own file, whatever names a `tolvi-app` elsewhere:
    a link to it in another folder (as ~/.local/bin/tolvi is), that folder, the working folder and
    PATH each hold a decoy. Copied alone into a folder, it says that it cannot start the program."""
    decoys = os.path.join(home, "decoys")
    os.makedirs(decoys)
    fooled = os.path.join(home, "fooled")
    with open(os.path.join(decoys, "tolvi-app"), "w") as f:
        f.write(f"#!/bin/sh\ntouch {fooled}\necho tolvi 0.0.0\n")
    os.chmod(os.path.join(decoys, "tolvi-app"), 0o755)
    os.symlink(options.shipped, os.path.join(decoys, "tolvi"))
    decoyed = dict(without_display(env), PATH=decoys + os.pathsep + env.get("PATH", ""))
    version = launch(os.path.join(decoys, "tolvi"), decoyed, decoys, "--version")
    check(version.returncode == 0 and version.stdout.startswith("tolvi ") and not os.path.exists(fooled),
          f"through a link beside a decoy, the launcher starts its own program ({version.stdout.strip()})")

    alone = os.path.join(home, "alone")
    os.makedirs(alone)
    shutil.copy(options.shipped, os.path.join(alone, "tolvi"))
    failed = launch(os.path.join(alone, "tolvi"), decoyed, decoys, "--version")
    check(failed.returncode == 1 and f"cannot start {os.path.join(alone, 'tolvi-app')}" in failed.stderr
          and not os.path.exists(fooled),
          f"without its program it fails and says so ({failed.returncode}: {failed.stderr.strip()})")
    print("ok: the launcher starts only the program beside itself", flush=True)


def check_descriptors(program, home):
    web = wait_for("the web engine's processes to start", lambda: web_processes(program))
    own = {target for target in open_files(program.pid)
           if target.startswith("socket:") or target.startswith(home)}
    check(any(target.startswith(home) for target in own), f"the program has files of its own open ({sorted(own)})")
    for name, pid in web.items():
        shared = own & open_files(pid)
        check(not shared, f"{name} holds none of the program's sockets and files ({sorted(shared)})")
    return web


def check_hung_web_process(options, env, home, program, web, started):
    os.kill(web["WebKitWebProces"], signal.SIGSTOP)
    program.kill()
    program.wait(timeout=TIMEOUT)
    after, after_lines = start([options.shipped], "after a hung web process", env, stdin=subprocess.DEVNULL, cwd=home)
    started.append(after)
    after_lines.expect(r"schedulers started")
    check(after.poll() is None, "a launch after a killed program whose web process hangs starts the program")


def check_fatal_dialog(options, env):
    home = prepared_home()
    try:
        env = private_env(home)
        with open(os.path.join(home, DATA_DIR, "tolvi.db"), "wb") as f:
            f.write(b"not a database, whatever its name says\n" * 200)
        program, lines = start([options.program], "program on a broken database", env, stdin=subprocess.DEVNULL,
                               cwd=home)
        control = Control(os.path.join(env["XDG_RUNTIME_DIR"], "tolvi-control.sock"), program)
        try:
            dialogs = wait_for("a message dialog", lambda: control.must("dialogs", ""))
            text = dialogs[0]
            check("Tolvi could not start" in text and "file is not a database" in text,
                  f"a message dialog names the fault ({text!r})")
            check(f"The log file is {os.path.join(home, LOG_FILE)}" in text, "and the log file")
            # Closing the dialog ends the program, maybe before the answer goes out.
            control.tell("close_dialogs", "")
        finally:
            control.close()
        code = program.wait(timeout=TIMEOUT)
        check(code == 101, f"closing it ends the program with the panic's exit code ({code})")
        lines.expect(r"panic: panicked at .*")
    finally:
        shutil.rmtree(home, ignore_errors=True)


def dialog_windows():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tolvi$"], capture_output=True,
                           text=True, timeout=30)
    return found.stdout.split()


def check_start_failures_shown(options):
    """A start that fails before the windows exist (no HOME, a FIFO for the log file or the
    database's journal, a data folder it cannot write) does not hang: it shows the fatal dialog and, where it can, logs why."""
    cases = [
        ("no HOME", lambda home: None, lambda env: {k: v for k, v in env.items() if k != "HOME"},
         "error while building the application", None),
        ("a FIFO for the log file", lambda home: os.mkfifo(os.path.join(home, LOG_FILE)), lambda env: env,
         "is not a regular file", None),
        ("a FIFO for the journal", lambda home: os.mkfifo(os.path.join(home, DATA_DIR, "tolvi.db-journal")),
         lambda env: env, "is not a regular file", "failed to open database: "),
        # Immutable, since root writes into any folder whatever its mode.
        ("a read-only data folder", lambda home: subprocess.run(["chattr", "+i", os.path.join(home, DATA_DIR)],
                                                                check=True, timeout=TIMEOUT),
         lambda env: env, "failed to open database", "failed to open database: "),
    ]
    for name, prepare, adjust, said, logged in cases:
        home = prepared_home()
        try:
            os.makedirs(os.path.dirname(os.path.join(home, LOG_FILE)), exist_ok=True)
            prepare(home)
            env = adjust(private_env(home))
            program, lines = start([options.shipped], f"program with {name}", env, stdin=subprocess.DEVNULL,
                                   cwd=home)
            try:
                wait_for(f"the fatal dialog with {name}", dialog_windows)
                lines.expect(said)
                if logged:
                    with open(os.path.join(home, LOG_FILE)) as f:
                        check(logged in f.read(), f"with {name} the log says why")
                check(program.poll() is None, f"with {name} the program waits on its dialog, not on a file")
            finally:
                stop(program)
        finally:
            subprocess.run(["chattr", "-i", os.path.join(home, DATA_DIR)], capture_output=True, timeout=TIMEOUT)
            shutil.rmtree(home, ignore_errors=True)


def main():
    options = parse_paths(argparse.ArgumentParser(), program="the test build of the program",
                          shipped="the program as shipped")

    home = prepared_home()
    env = private_env(home)
    watcher, watcher_lines = start(["/usr/bin/python3", os.path.join(HERE, "sni_watcher.py")], "watcher", env)
    started, web = [], {}
    try:
        watcher_lines.expect(r"^watcher: ready")
        # The test build, so its control socket is among the descriptors no child may hold.
        program, lines = start([options.program], "program", env, stdin=subprocess.DEVNULL, cwd=home)
        started.append(program)
        lines.expect(r"schedulers started")
        check_over_long_hand_over(options, env, home, lines)
        check_other_runtime_folder(options, env, home, lines)
        check_launcher_starts_its_own_program(options, env, home)
        web = check_descriptors(program, home)
        check_hung_web_process(options, env, home, program, web, started)
        check_fatal_dialog(options, env)
        check_start_failures_shown(options)
    finally:
        for pid in web.values():
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        for child in started + [watcher]:
            stop(child)
    shutil.rmtree(home, ignore_errors=True)
    print("the program holds against a hostile world", flush=True)


if __name__ == "__main__":
    main()
