#!/usr/bin/python3
"""The shell on the real desktop stack: runs the test host under Xvfb on a private session bus
(start it with `xvfb-run -a dbus-run-session -- python3 shell_system_test.py --host … --close …`)
and checks windows, pages, close requests, a second launch, a screenshot and the tray.

Standard library only; the tray stand-in (sni_watcher.py) uses Debian's python3-gi."""
import argparse
import os
import re
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing of the test's is written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import TIMEOUT, check, comm, descendants, fail, pixel, private_env, screenshot, start, wait_for  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
LABELS = ["settings", "micro_breath_reminders", "breathing_prompt", "notification"]
PAGE_COLOUR = (22, 160, 133)  # the fixture page's background


def wait_for_colour(folder, point):
    """The colour at a point of the screen once it is the page's; fails with the last one seen."""
    def colour():
        seen = pixel(screenshot(os.path.join(folder, "shot.ppm")), *point)
        return seen if seen == PAGE_COLOUR else None
    return wait_for(f"the page's colour {PAGE_COLOUR} at {point}", colour, interval=0.2)


def dbus(*args):
    result = subprocess.run(["gdbus", "call", "--session", *args], capture_output=True, text=True, timeout=30)
    if result.returncode != 0:
        fail(f"gdbus {' '.join(args)}: {result.stderr.strip()}")
    return result.stdout


def menu_items(name, menu_path):
    layout = dbus("--dest", name, "--object-path", menu_path, "--method", "com.canonical.dbusmenu.GetLayout", "--",
                  "0", "-1", "[]")
    items = []
    for number, properties in re.findall(r"<\((\d+), \{([^}]*)\}", layout):
        label = re.search(r"'label': <'([^']*)'>", properties)
        kind = re.search(r"'type': <'([^']*)'>", properties)
        enabled = re.search(r"'enabled': <(true|false)>", properties)
        items.append(
            {
                "id": int(number),
                "label": label.group(1) if label else None,
                "separator": bool(kind and kind.group(1) == "separator"),
                "enabled": not enabled or enabled.group(1) == "true",
            }
        )
    return items


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--close", required=True, help="the close-request helper")
    options = parser.parse_args()

    home = tempfile.mkdtemp(prefix="tolvi-system-")
    env = private_env(home)

    watcher, watcher_lines = start(["/usr/bin/python3", os.path.join(HERE, "sni_watcher.py")], "watcher", env)
    watcher_lines.expect(r"^watcher: ready")

    homeless = {k: v for k, v in env.items() if k != "HOME"}
    failed = subprocess.run([options.host], env=homeless, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                            timeout=TIMEOUT)
    check(failed.returncode == 1 and "failed to create window settings" in failed.stderr,
          f"a start-up that fails prints why and exits with 1 ({failed.returncode}: {failed.stderr.strip()})")

    host, lines = start([options.host], "host", env, stdin=subprocess.PIPE)

    def send(command):
        host.stdin.write(command + "\n")
        host.stdin.flush()

    try:
        lines.expect(r"^host: started")

        send("windows")
        for label in LABELS:
            match = lines.expect(rf"^host: window {label} exists=(\w+) visible=(\w+)")
            check(match.group(1) == "true" and match.group(2) == "false", f"{label} exists, hidden, after start-up")

        reports, webgl2 = {}, None
        while len(reports) < len(LABELS) or webgl2 is None:
            match = lines.expect(r"^host: report (\w+): (.*)$")
            if match.group(2).startswith("webgl2 "):
                webgl2 = match.groups()
            else:
                reports[match.group(1)] = match.group(2)
        for label in LABELS:
            check(
                reports.get(label) == f"label={label} platform=linux version=1.3.2",
                f"the {label} page loaded from the embedded files and got the version: {reports.get(label)}",
            )

        processes = [comm(pid) for pid in descendants(host.pid)]
        check(processes.count("WebKitWebProces") == 1, f"the four views share one web process ({processes})")
        check(webgl2 == ("breathing_prompt", "webgl2 yes lose_context=true"),
              f"the prompt's page draws with WebGL2 and shading language 3.00 ({webgl2})")

        send("monitors micro_breath_reminders")
        screen = "x=0 y=0 width=1280 height=1024 scale=1"
        check(lines.expect(r"^host: monitor (.*)$").group(1) == screen, "the monitors are the screen's")
        check(lines.expect(r"^host: current monitor (.*)$").group(1) == screen, "a hidden window knows its monitor")

        send("show settings")
        lines.expect(r"^host: show settings done")
        send("windows")
        match = lines.expect(r"^host: window settings exists=true visible=true x=(-?\d+) y=(-?\d+) width=(\d+) height=(\d+)")
        x, y, width, height = map(int, match.groups())
        check((width, height) == (1224, 880), f"the settings window has its declared size ({width}x{height})")
        colour = wait_for_colour(home, (x + width // 2, y + height // 2))
        check(colour == PAGE_COLOUR, f"a screenshot of the shown window holds the page's colour ({colour})")

        subprocess.run([options.close, "Tolvi"], check=True, env=env)
        lines.expect(r"^host: close requested settings")
        send("windows")
        match = lines.expect(r"^host: window settings exists=(\w+) visible=(\w+)")
        check(match.groups() == ("true", "false"), "a close request hides the window and keeps it")
        check(host.poll() is None, "the program goes on after the close request")

        for command in ["move notification 800 100", "show notification", "hide notification", "show notification"]:
            send(command)
            lines.expect(rf"^host: {command.split()[0]} ")
        send("windows")
        match = lines.expect(r"^host: window notification exists=true visible=(\w+) x=(-?\d+) y=(-?\d+)")
        check(match.groups() == ("true", "800", "100"), f"a window keeps its place when shown again {match.groups()}")
        check(wait_for_colour(home, (800 + 432 // 2, 100 + 140 // 2)) == PAGE_COLOUR, "and shows its page there")
        send("hide notification")
        lines.expect(r"^host: hide notification done")

        for kind, url, opened in [
            ("location", "https://example.org/", False),
            ("link", "https://example.org/help", True),
            ("link", "file:///etc/passwd", False),
        ]:
            send(f"leave breathing_prompt {kind} {url}")
            match = lines.expect(r"^host: report breathing_prompt: still at (.*)$")
            check(match.group(1) == "tolvi://localhost/index.html", f"a page cannot leave by its {kind} to {url}")
            check((f"host: opened {url}" in lines.seen) == opened,
                  f"the link {'goes' if opened else 'does not go'} to the opener")

        send("close notification")
        lines.expect(r"^host: close done")
        send("windows")
        match = lines.expect(r"^host: window notification exists=(\w+)")
        check(match.group(1) == "false", "a closed window is gone")
        send("create notification")
        lines.expect(r"^host: create done")
        match = lines.expect(r"^host: report (\w+): (.*)$")
        check(match.groups() == ("notification", "label=notification platform=linux version=1.3.2"),
              "a window created again from its definition loads its page")
        send("windows")
        match = lines.expect(r"^host: window notification exists=(\w+) visible=(\w+) x=-?\d+ y=-?\d+ width=(\d+) height=(\d+)")
        check(match.groups() == ("true", "false", "432", "140"), "it takes its declared, hidden state")
        processes = [comm(pid) for pid in descendants(host.pid)]
        check(processes.count("WebKitWebProces") == 1, f"it joins the shared web process ({processes})")

        second = subprocess.run([options.host, "tolviapp-io://start-breathing"], env=env, cwd=home, timeout=TIMEOUT,
                                capture_output=True, text=True)
        check(second.returncode == 0, f"a second launch exits with 0 ({second.returncode}: {second.stdout}{second.stderr})")
        match = lines.expect(r"^host: second launch args=(.*) cwd=(.*)$")
        check(match.group(1) == '["tolviapp-io://start-breathing"]' and match.group(2) == home,
              "the second launch's argument and folder reach the running instance")

        match = watcher_lines.expect(r"^watcher: registered (\S+) (\S+)")
        name, item_path = match.groups()
        owner = dbus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method",
                     "org.freedesktop.DBus.GetConnectionUnixProcessID", name)
        check(owner.strip() == f"(uint32 {host.pid},)",
              f"the tray registered as a StatusNotifierItem is the program's own ({name} {item_path}, owner {owner.strip()})")
        menu_path = re.search(r"'([^']+)'", dbus("--dest", name, "--object-path", item_path, "--method",
                                                 "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem",
                                                 "Menu")).group(1)
        items = menu_items(name, menu_path)
        shown = [("---" if i["separator"] else i["label"], i["enabled"]) for i in items]
        check(shown == [("Show settings", True), ("---", True), ("Pause", False), ("Quit", True)],
              f"the tray menu holds the items, the separator and the disabled item ({shown})")

        send("tray-text pause Resume")
        lines.expect(r"^host: tray-text done")
        wait_for("the tray item's text to change", lambda: [i["label"] for i in menu_items(name, menu_path)][2] == "Resume",
                 interval=0.2, ok="a tray item's text changes in place")

        resources = os.path.join(os.path.dirname(options.host), "resources")
        icon = watcher_lines.expect(rf"^watcher: icon {re.escape(name)} \S+ name=(\S*) theme=(\S*)").groups()
        check(icon == ("tray_icon_osx", resources),
              f"the tray's image goes over as an icon name in the resource folder ({icon})")
        check(os.path.isfile(os.path.join(icon[1], icon[0] + ".png")), "a host finds the image by that name there")
        send("tray-icon tray_icon_paused_osx.png")
        lines.expect(r"^host: tray-icon done")
        swapped = watcher_lines.expect(r"^watcher: icon \S+ \S+ name=(\S*) theme=(\S*)").groups()
        check(swapped == ("tray_icon_paused_osx", resources), f"the tray's image is swapped ({swapped})")
        send("tray-icon missing.png")
        check(lines.expect(r"^host: tray-icon (.*)$").group(1).startswith("cannot read tray image"),
              "an image that cannot be read is refused")

        show = next(i for i in items if i["label"] == "Show settings")
        dbus("--dest", name, "--object-path", menu_path, "--method", "com.canonical.dbusmenu.Event", str(show["id"]),
             "'clicked'", "<0>", "0")
        selected = lines.expect(r"^host: tray item (\S+)").group(1)
        check(selected == "show", f"a selected tray item reaches its own handler ({selected})")

        send("exit 0")
        check(host.wait(timeout=TIMEOUT) == 0, "the program ends with the code it was asked for")
    finally:
        if host.poll() is None:
            host.kill()
        watcher.kill()
    print("the shell works on the desktop", flush=True)


if __name__ == "__main__":
    main()
