#!/usr/bin/python3
"""The Debian package end to end, on this machine (as root; start it with `xvfb-run -a
dbus-run-session -- python3 debian_package_system_test.py --cpack … --config … --version …`):
  - cpack makes tolvi_<version>_amd64.deb from the build; lintian finds no error in it, it
    depends on every package of resources/runtime-packages.txt, and its AppStream metainfo
    validates;
  - `apt-get install ./tolvi_<version>_amd64.deb` puts the program, the desktop entry, the icons,
    the resources (marked as package-managed) and the metainfo under /usr, and makes the program the
    handler of tolviapp-io links;
  - the command of the menu entry's Exec line (the launcher, /usr/bin/tolvi) becomes the program
    beside it (/usr/bin/tolvi-app), which shows its tray item with its picture from
    /usr/share/tolvi, and a start-breathing link opened with xdg-open is handed over by the
    launcher and plays the prompt, whose finished session lands in the database;
  - `apt-get remove tolvi` leaves nothing of the package under /usr, and the link handler is gone.

It changes the machine's /usr: runs of it take turns through a lock, and the package is removed
again whatever happens. Standard library only; the tray stand-in (sni_watcher.py) uses python3-gi."""
import argparse
import fcntl
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing of the test's is written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import TIMEOUT, check, fail, private_env, start, stop, wait_for  # noqa: E402
from hardening_system_test import prepared_home  # noqa: E402
from program_system_test import DATA_DIR, LINK, sessions  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
APP_ID = "io.tolviapp.breathe.app"
SKIPPED = 77
APT_TIMEOUT = 900
# Everything the package must put in place, and nothing of it may stay after removal.
INSTALLED = [
    "/usr/bin/tolvi",
    "/usr/bin/tolvi-app",
    f"/usr/share/applications/{APP_ID}.desktop",
    f"/usr/share/icons/hicolor/32x32/apps/{APP_ID}.png",
    f"/usr/share/icons/hicolor/128x128/apps/{APP_ID}.png",
    f"/usr/share/icons/hicolor/256x256/apps/{APP_ID}.png",
    f"/usr/share/metainfo/{APP_ID}.metainfo.xml",
    "/usr/share/tolvi/tray_icon_osx.png",
    "/usr/share/tolvi/tray_icon_paused_osx.png",
    "/usr/share/tolvi/package-managed",
    "/usr/share/doc/tolvi/copyright",
    "/usr/share/doc/tolvi/changelog.gz",
]


def run(command, what, env=None, timeout=TIMEOUT, **kwargs):
    result = subprocess.run(command, env=env, capture_output=True, text=True, timeout=timeout, **kwargs)
    if result.returncode != 0:
        fail(f"{what}: {' '.join(command)} exited with {result.returncode}\n{result.stdout}{result.stderr}")
    return result.stdout


def apt_get(*args, cwd=None):
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    return run(["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=600", *args], f"apt-get {args[0]}", env=env,
               timeout=APT_TIMEOUT, cwd=cwd)


def installed():
    state = subprocess.run(["dpkg-query", "-W", "-f=${Status}", "tolvi"], capture_output=True, text=True)
    return state.returncode == 0 and "installed" in state.stdout.split()


def runtime_packages():
    with open(os.path.join(SOURCE, "resources", "runtime-packages.txt")) as f:
        return [line.split("#")[0].strip() for line in f if line.split("#")[0].strip()]


def make_package(options, folder):
    run([options.cpack, "-G", "DEB", "--config", options.config, "-B", folder], "cpack", timeout=APT_TIMEOUT)
    deb = os.path.join(folder, f"tolvi_{options.version}_amd64.deb")
    check(os.path.isfile(deb), f"cpack makes {os.path.basename(deb)} ({sorted(os.listdir(folder))})")
    return deb


def check_package(deb, folder):
    lint = subprocess.run(["lintian", "--fail-on", "error", "--tag-display-limit", "0", deb], capture_output=True,
                          text=True, timeout=APT_TIMEOUT)
    errors = [line for line in lint.stdout.splitlines() if line.startswith("E:")]
    print(lint.stdout.strip(), flush=True)
    check(lint.returncode == 0 and not errors, f"lintian finds no error in the package ({errors or lint.stderr.strip()})")

    depends = run(["dpkg-deb", "--field", deb, "Depends"], "dpkg-deb").strip()
    named = {re.split(r"[ (]", item.strip())[0] for item in depends.replace("|", ",").split(",")}
    missing = [p for p in runtime_packages() if p not in named]
    check(not missing, f"the package depends on every runtime package ({missing} missing from {depends})")

    unpacked = os.path.join(folder, "unpacked")
    run(["dpkg-deb", "-x", deb, unpacked], "dpkg-deb -x")
    metainfo = os.path.join(unpacked, "usr/share/metainfo", f"{APP_ID}.metainfo.xml")
    validated = subprocess.run(["appstreamcli", "validate", "--no-net", metainfo], capture_output=True, text=True,
                               timeout=TIMEOUT)
    check(validated.returncode == 0, f"appstreamcli validates the metainfo ({validated.stdout.strip()})")


def exec_line():
    """The menu entry's command, as a desktop runs it for a plain launch (field codes dropped)."""
    with open(f"/usr/share/applications/{APP_ID}.desktop") as f:
        line = next(line for line in f if line.startswith("Exec="))
    return [word for word in shlex.split(line[len("Exec="):].strip()) if not re.fullmatch(r"%[a-zA-Z]", word)]


def check_installed(env):
    present = [path for path in INSTALLED if not os.path.isfile(path)]
    check(not present, f"the package installs the program, entry, icons, resources and metainfo ({present} missing)")
    handler = run(["xdg-mime", "query", "default", "x-scheme-handler/tolviapp-io"], "xdg-mime", env=env).strip()
    check(handler == f"{APP_ID}.desktop", f"the program handles tolviapp-io links ({handler!r})")


def check_program(env, home):
    watcher, watcher_lines = start(["/usr/bin/python3", os.path.join(HERE, "sni_watcher.py")], "watcher", env)
    program = None
    try:
        watcher_lines.expect(r"^watcher: ready")
        command = exec_line()
        check(command == ["tolvi"], f"the menu entry runs the installed command ({command})")
        program, lines = start(command, "program", env, stdin=subprocess.DEVNULL, cwd=home)
        lines.expect(r"schedulers started")
        started = os.readlink(f"/proc/{program.pid}/exe")
        check(started == "/usr/bin/tolvi-app", f"the command, a launcher, became the program beside it ({started})")
        icon = watcher_lines.expect(r"^watcher: icon \S+ \S+ name=(\S*) theme=(\S*)").groups()
        check(icon == ("tray_icon_osx", "/usr/share/tolvi"), f"the tray item shows the installed picture ({icon})")

        opened = subprocess.run(["xdg-open", LINK], env=env, cwd=home, stdin=subprocess.DEVNULL, capture_output=True,
                                text=True, timeout=TIMEOUT)
        check(opened.returncode == 0, f"xdg-open hands the link over ({opened.stdout}{opened.stderr})")
        lines.expect(r"deep link: firing breathing prompt")
        check(True, "the running program takes the link and fires the prompt")
        database = os.path.join(home, DATA_DIR, "tolvi.db")
        stored = wait_for("the prompt's session in the database", lambda: sessions(database), interval=0.5)
        check([row["completion_type"] for row in stored] == ["finished"], f"the prompt plays to its end ({stored})")
    finally:
        for child in (program, watcher):
            stop(child)


def check_removed(listed, env):
    apt_get("remove", "tolvi")
    check(not installed(), "apt-get remove takes the package off")
    left = [path for path in listed if path.startswith("/usr/") and os.path.isfile(path)]
    left += [path for path in ("/usr/share/tolvi", "/usr/share/doc/tolvi") if os.path.exists(path)]
    check(not left, f"nothing of the package is left under /usr ({left})")
    handler = subprocess.run(["xdg-mime", "query", "default", "x-scheme-handler/tolviapp-io"], env=env,
                             capture_output=True, text=True, timeout=TIMEOUT).stdout.strip()
    check(handler == "", f"and no handler of tolviapp-io links is left ({handler!r})")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cpack", required=True)
    parser.add_argument("--config", required=True, help="the build's CPackConfig.cmake")
    parser.add_argument("--version", required=True)
    options = parser.parse_args()
    if os.geteuid() != 0:
        print("skipped: installing a Debian package needs root", flush=True)
        sys.exit(SKIPPED)

    lock = open(os.path.join(tempfile.gettempdir(), "tolvi-debian-package-test.lock"), "w")
    fcntl.flock(lock, fcntl.LOCK_EX)
    folder = tempfile.mkdtemp(prefix="tolvi-deb-")
    home = prepared_home()
    env = private_env(home)
    try:
        if installed():
            apt_get("remove", "tolvi")  # left by an earlier run that was killed
        deb = make_package(options, folder)
        check_package(deb, folder)
        apt_get("install", "--no-install-recommends", f"./{os.path.basename(deb)}", cwd=folder)
        check(installed(), "apt-get installs the package")
        listed = run(["dpkg-query", "-L", "tolvi"], "dpkg-query").split()
        check_installed(env)
        check_program(env, home)
        check_removed(listed, env)
    finally:
        if installed():
            apt_get("remove", "tolvi")
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(home, ignore_errors=True)
    print("the Debian package installs, runs and goes again", flush=True)


if __name__ == "__main__":
    main()
