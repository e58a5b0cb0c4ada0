#!/usr/bin/python3
"""The program on a desktop without a tray (GNOME without its extension), with an environment that
asks for native Wayland first (start it with `xvfb-run -a dbus-run-session -- python3
no_tray_system_test.py --program … --shipped …`):
  - the log names the backend in use and warns that the environment asks for Wayland;
  - with no tray host on the bus, start-up warns that the icon is not shown, and a launch from the
    desktop's menu (no link) opens the settings window;
  - once a tray host is there, such a launch does nothing, and a link is still acted on.

Standard library only; the tray stand-in (sni_watcher.py) uses Debian's python3-gi."""
import argparse
import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing of the test's is written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import check, private_env, start, stop, wait_for  # noqa: E402
from hardening_system_test import launch, prepared_home  # noqa: E402
from program_system_test import LINK, PAGE_STATE, Control  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
NO_TRAY = "no tray host on the desktop: the tray icon is not shown; launch the program again to open its settings"
OPENING = "tray: no tray host, opening the settings for a launch without a link"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True, help="the test build of the program")
    parser.add_argument("--shipped", required=True, help="the program as shipped")
    options = parser.parse_args()

    home = prepared_home()
    env = private_env(home)
    env["GDK_BACKEND"] = "wayland,x11"  # no Wayland display here: GDK goes on to X11
    program = control = watcher = None
    try:
        program, lines = start([options.program], "program", env, stdin=subprocess.DEVNULL, cwd=home)
        control = Control(os.path.join(env["XDG_RUNTIME_DIR"], "tolvi-control.sock"), program)
        # In the order they are written.
        warned = lines.expect(r"\[warn.*GDK_BACKEND=(\S+) asks for native Wayland").group(1)
        check(warned == "wayland,x11", f"the log warns that the environment asks for native Wayland ({warned})")
        lines.expect(r"GDK backend x11")
        check(True, "the log names the backend in use")
        lines.expect(r"\[warn.*" + NO_TRAY)
        check(True, "with no tray host on the bus, start-up warns that the icon is not shown")
        lines.expect(r"schedulers started")
        check(not control.visible("settings"), "the settings window stays hidden at start")

        plain = launch(options.shipped, env, home)
        check(plain.returncode == 0, f"a launch from the menu hands over and exits with 0 ({plain.returncode})")
        wait_for("the settings window to show", lambda: control.visible("settings"),
                 ok="a launch without a link opens the settings window while no tray is there")
        # Closed by its own caption button, once the page is up.
        wait_for("the settings page", lambda: control.page("settings", PAGE_STATE)["settings_page"])
        control.page("settings", "(window.__TOLVI__.invoke('plugin:window|close', {}), true)")
        wait_for("the settings window to hide", lambda: not control.visible("settings"))

        watcher, watcher_lines = start(["/usr/bin/python3", os.path.join(HERE, "sni_watcher.py")], "watcher", env)
        watcher_lines.expect(r"^watcher: registered")
        check(True, "the tray item registers with a tray host that comes later")
        before = sum(OPENING in line for line in lines.seen)
        check(launch(options.shipped, env, home).returncode == 0, "a plain launch hands over")
        check(launch(options.shipped, env, home, LINK).returncode == 0, "a launch with a link hands over")
        # Launches are taken in the order they came: once the link is in, the plain one was handled.
        lines.expect(r"deep link received")
        after = sum(OPENING in line for line in lines.seen)
        check(after == before and not control.visible("settings"),
              "with a tray host, a launch without a link leaves the settings window hidden")
    finally:
        if control:
            control.close()
        for child in (program, watcher):
            stop(child)
    shutil.rmtree(home, ignore_errors=True)
    print("the program is reachable without a tray", flush=True)


if __name__ == "__main__":
    main()
