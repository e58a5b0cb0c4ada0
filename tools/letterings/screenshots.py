#!/usr/bin/python3
"""Screenshots of the onboarding's two letterings, "Hello" and "Welcome!", as the real program
draws them in WebKitGTK on its first run, each once fully drawn, and what tesseract reads in each.
Runs the test build of the program (its control channel, tests/system/control_plugin.hpp) in a
temporary home under Xvfb on a private session bus, walks the onboarding as a user does and saves
into --out: hello-window.png and welcome-window.png (the settings window) and hello.png and
welcome.png (the lettering, with a margin), which tesseract reads.

    xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \\
      python3 tools/letterings/screenshots.py --program build/dev-quick/tests/system/tolvi_under_test --out DIR
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
SYSTEM_TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "system")
sys.path.insert(0, SYSTEM_TESTS)
from desktop import fail, private_env, screenshot, start, stop, wait_for  # noqa: E402
from program_system_test import Control  # noqa: E402

# The lettering once every stroke is drawn and filled, where it lies in the page.
LETTERING = """(() => {
  const svg = document.querySelector(%s);
  if (!svg) return null;
  const done = Array.from(svg.querySelectorAll("path")).every((path) => {
    const style = getComputedStyle(path);
    return Number(style.opacity) === 1 && Number(style.fillOpacity) === 1;
  });
  const r = svg.getBoundingClientRect();
  return done && { left: Math.round(r.left), top: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height) };
})()"""
PRESS = """(() => {
  const button = Array.from(document.querySelectorAll("button")).find((b) => b.textContent.trim().startsWith(%s));
  if (button) button.click();
  return Boolean(button);
})()"""
# The step a dot marks as current, once its view alone is on.
STEP_SHOWS = """(() => {
  const dots = Array.from(document.querySelectorAll('[data-testid="step-dot"]'));
  return dots.findIndex((dot) => dot.dataset.current !== undefined) === %d && document.body.innerText.includes(%s);
})()"""
# Each step after the greeting, by the text only it shows, and the button that leaves it.
STEPS = [
    (1, "Choose your breath", "Next"),
    (2, "How often to breathe?", "Next"),
    (3, "Start at login?", "Next"),
    (4, "You're all set", "Start Tolvi"),
]
MARGIN = 24


def save(control, home, label, out, name):
    """Once the lettering `label` is fully drawn, its window and the lettering as PNG files."""
    box = wait_for(f"the {label} lettering to be drawn",
                   lambda: control.page("settings", LETTERING % json.dumps(f'svg[aria-label="{label}"]')), interval=0.05)
    shot = os.path.join(home, "screen.ppm")
    screenshot(shot)
    window = control.must("window", "settings")
    crops = {
        f"{name}-window.png": (window["width"], window["height"], window["x"], window["y"]),
        f"{name}.png": (box["width"] + 2 * MARGIN, box["height"] + 2 * MARGIN,
                        window["x"] + box["left"] - MARGIN, window["y"] + box["top"] - MARGIN),
    }
    for file, (width, height, x, y) in crops.items():
        subprocess.run(["convert", shot, "-crop", f"{width}x{height}+{x}+{y}", "+repage", os.path.join(out, file)], check=True)
    return os.path.join(out, f"{name}.png")


def read(picture):
    result = subprocess.run(["tesseract", picture, "-"], capture_output=True, text=True, check=True)
    return result.stdout.strip()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True, help="the test build of the program")
    parser.add_argument("--out", required=True, help="the folder the pictures go to")
    options = parser.parse_args()
    out = os.path.abspath(options.out)
    os.makedirs(out, exist_ok=True)

    home = tempfile.mkdtemp(prefix="tolvi-letterings-")
    env = private_env(home)
    watcher, watcher_lines = start(["/usr/bin/python3", os.path.join(SYSTEM_TESTS, "sni_watcher.py")], "watcher", env)
    program = control = None
    try:
        watcher_lines.expect(r"^watcher: ready")
        program, _ = start([os.path.abspath(options.program)], "program", env, stdin=subprocess.DEVNULL, cwd=home)
        control = Control(os.path.join(env["XDG_RUNTIME_DIR"], "tolvi-control.sock"), program)
        # A first run shows the settings window with the onboarding by itself.
        wait_for("the settings window to show", lambda: control.visible("settings"))
        pictures = [save(control, home, "Hello", out, "hello")]
        if not control.page("settings", PRESS % json.dumps("Get started")):
            fail("the greeting has no Get started")
        for index, text, button in STEPS:
            wait_for(f"step {index + 1}", lambda: control.page("settings", STEP_SHOWS % (index, json.dumps(text))))
            wait_for(f"{button} on step {index + 1}", lambda: control.page("settings", PRESS % json.dumps(button)))
        pictures.append(save(control, home, "Welcome!", out, "welcome"))
        for picture in pictures:
            print(f"{picture}: tesseract reads {read(picture)!r}", flush=True)
    finally:
        if control:
            control.close()
        for child in (program, watcher):
            stop(child)
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
