"""What the system tests share: children whose lines a test waits for, failures that print what
the children said, waiting on a condition, stopping children and finding their processes, a
private home for the program, and screenshots.

Standard library only."""
import os
import queue
import re
import socket
import subprocess
import threading
import time

TIMEOUT = 60

outputs = []


class Lines:
    """The lines a child prints, read on a thread of their own so a test can wait for one."""

    def __init__(self, process, name):
        self.process = process
        self.name = name
        self.seen = []
        self.queue = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            line = line.rstrip("\n")
            self.seen.append(line)
            self.queue.put(line)

    def expect(self, pattern, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                fail(f"{self.name}: no line matching {pattern!r} within {timeout}s")
            try:
                line = self.queue.get(timeout=left)
            except queue.Empty:
                continue
            match = re.search(pattern, line)
            if match:
                return match


class Failure(SystemExit):
    """What fail() raises: the test's end, unless a test that goes on past a failing check
    catches it (then with `quiet` set, so the children's output is printed once, at its end)."""


quiet = False


def parse_paths(parser, **paths):
    """The command line, with a required argument for each path (its name and help) made absolute,
    so the test may change its working folder."""
    for name, help_text in paths.items():
        parser.add_argument(f"--{name.replace('_', '-')}", required=True, help=help_text)
    options = parser.parse_args()
    for name in paths:
        setattr(options, name, os.path.abspath(getattr(options, name)))
    return options


def fail(message):
    print(f"{'failed' if quiet else 'FAIL'}: {message}", flush=True)
    if not quiet:
        print_outputs()
    raise Failure(1)


def print_outputs():
    for lines in outputs:
        print(f"--- output of {lines.name}:")
        print("\n".join(lines.seen[-200:]))


def check(condition, message):
    if not condition:
        fail(message)
    print(f"ok: {message}", flush=True)


def start(command, name, env, **kwargs):
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kwargs)
    lines = Lines(process, name)
    outputs.append(lines)
    return process, lines


# Wayland compositors look for their XWayland's display from :0 up, and the tests under xvfb-run
# from :99 to :200 up; neither search is atomic against Xvfb's own (Xvfb takes a lock file that a
# compositor has created but not yet written as stale), so an Xvfb that also looked from :0 could
# share a display with a compositor's XWayland started beside it. Ours are asked for numbers here,
# where only other Xvfbs compete, and those lock atomically.
XVFB_DISPLAYS = range(400, 600)


def start_xvfb(width, height, env, name="Xvfb"):
    """An Xvfb of one screen on the first free display from XVFB_DISPLAYS, ready for clients:
    (the process, its lines, the display's name)."""
    first = os.getpid() % len(XVFB_DISPLAYS)
    for offset in range(len(XVFB_DISPLAYS)):
        number = XVFB_DISPLAYS[(first + offset) % len(XVFB_DISPLAYS)]
        read_end, write_end = os.pipe()
        process = subprocess.Popen(["Xvfb", f":{number}", "-displayfd", str(write_end), "-screen", "0",
                                    f"{width}x{height}x24", "-nolisten", "tcp"], env=env, pass_fds=(write_end,),
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        os.close(write_end)
        with os.fdopen(read_end) as ready:
            announced = ready.readline().strip()
        if announced:
            lines = Lines(process, name)
            outputs.append(lines)
            return process, lines, f":{announced}"
        # Taken by another server: it said so and ended.
        process.communicate(timeout=TIMEOUT)
    fail(f"no free X display among :{XVFB_DISPLAYS.start}-:{XVFB_DISPLAYS.stop - 1}")


def tool(*command, env=None):
    """What a command prints, or "" when it fails or stalls: a server that does not answer a
    probe in time, on a loaded machine, is one that is not ready yet."""
    try:
        result = subprocess.run(command, capture_output=True, text=True, timeout=TIMEOUT / 4, env=env)
    except subprocess.TimeoutExpired:
        return ""
    return result.stdout.strip() if result.returncode == 0 else ""


def wait_for(what, probe, timeout=TIMEOUT, interval=0.1, ok=None, explain=None):
    """Calls probe until it returns something true and returns that (saying `ok` when given);
    fails after `timeout` with `what`, the last value seen and what `explain` then says."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        last = probe()
        if last:
            if ok:
                print(f"ok: {ok}", flush=True)
            return last
        if time.monotonic() > deadline:
            fail(f"{what} within {timeout}s (last seen: {last!r})" + (f"; {explain()}" if explain else ""))
        time.sleep(interval)


def accepts(path):
    """Whether the Unix socket at `path` takes a connection."""
    connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        connection.connect(path)
        return True
    except OSError:
        return False
    finally:
        connection.close()


def wait_program_gone(runtime):
    """Until the sockets a stopped program listened on in the runtime folder `runtime` take no
    connection: the web engine's processes may outlive the program for a moment and, holding
    copies of its listening sockets, still take them, so a next start waits until they are gone."""
    sockets = [os.path.join(runtime, name) for name in ("tolvi-control.sock", "io.tolviapp.breathe.app.sock")]
    wait_for("the stopped program's sockets to stop taking connections",
             lambda: not any(accepts(path) for path in sockets), interval=0.2)


def stop(child):
    """Ends a child that still runs: asked first, killed when it does not end within 10 s."""
    if child and child.poll() is None:
        child.terminate()
        try:
            child.wait(timeout=10)
        except subprocess.TimeoutExpired:
            child.kill()


def process_stats():
    """(pid, the fields of /proc/<pid>/stat after the name: state, parent, group, …) of every process."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                # The name is in parentheses and may hold spaces.
                yield int(entry), f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue


def descendants(pid):
    """Every process below `pid`, from /proc."""
    parents = {}
    for child, fields in process_stats():
        parents.setdefault(int(fields[1]), []).append(child)
    found, waiting = [], [pid]
    while waiting:
        for child in parents.get(waiting.pop(), []):
            found.append(child)
            waiting.append(child)
    return found


def comm(pid):
    """The process's name as the kernel keeps it (15 characters at most), or "" once it is gone."""
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


def private_env(home):
    """The environment for a program in the temporary `home`, with a runtime folder of its own
    and none of the caller's desktop folders."""
    runtime = os.path.join(home, "run")
    os.makedirs(runtime, 0o700, exist_ok=True)
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_") and k != "GDK_BACKEND"}
    env.update(HOME=home, XDG_RUNTIME_DIR=runtime, NO_AT_BRIDGE="1")
    return env


def read_ppm(path):
    """A binary PPM file as (width, height, RGB bytes)."""
    with open(path, "rb") as f:
        data = f.read()
    # Magic, width, height, maximum value, each followed by white space.
    fields, at = [], 0
    while len(fields) < 4:
        while data[at : at + 1].isspace():
            at += 1
        start_at = at
        while not data[at : at + 1].isspace():
            at += 1
        fields.append(data[start_at:at])
    width, height, maximum = int(fields[1]), int(fields[2]), int(fields[3])
    if maximum != 255:
        fail(f"expected an 8-bit screenshot, got samples up to {maximum}")
    return width, height, data[at + 1 : at + 1 + width * height * 3]


def screenshot(path):
    """The whole screen as (width, height, RGB bytes)."""
    subprocess.run(["import", "-window", "root", "-depth", "8", path], check=True)
    return read_ppm(path)


def pixel(shot, x, y):
    width, _, pixels = shot
    at = (y * width + x) * 3
    return tuple(pixels[at : at + 3])
