#!/usr/bin/python3
"""The program under a real window manager (openbox) and compositor (picom) on a 1920 x 1080
screen, where full screen, keep-above, focus and transparency are the window manager's to grant:
  - the micro breath shows above the focused window, does not take the focus, stays above when
    that window is clicked, and its transparent corners show the window beneath (not black);
    a playing micro breath drags with the pointer and a double click on it ends it;
  - the notification card shows above the focused window without taking the keyboard: what the
    user types goes on reaching that window, and a click on the card still answers it;
  - the micro breath, the card and the prompt have no taskbar or pager entry;
  - once the compositor is gone, the micro breath is cut to its disc: its corners still show the
    window beneath, where X would draw the unpainted corners black;
  - a moved micro-breath window comes back to where it was after a restart;
  - a windowed prompt takes the focus at 480 x 480 with see-through rounded corners, a full-screen
    prompt covers the screen, and the next windowed prompt has the window's own size and place.
Start it as `xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- python3 …`.

Uses xdotool and xprop; the window beneath is a python3-gi window (beneath.py)."""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing of the test's is written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop import TIMEOUT, check, fail, pixel, private_env, screenshot, start, stop, wait_for  # noqa: E402
from program_system_test import (CARD_STATE, DATA_DIR, LINK, PREAMBLE_LINK, PROMPT, SESSION_STATE,  # noqa: E402
                                 SETTINGS, Control, breathing_in, check_views)

HERE = os.path.dirname(os.path.abspath(__file__))
MICRO = "micro_breath_reminders"
SCREEN = (1920, 1080)
BENEATH = (40, 200, 90)  # beneath.py's colour
SKIP = """(() => {
  const skip = Array.from(document.querySelectorAll("button")).find((b) => b.innerText.trim() === "Skip");
  if (skip) skip.click();
  return !!skip;
})()"""
PAGE_SIZE = "[window.innerWidth, window.innerHeight]"
NOTIFICATION = "notification"
# The card's Skip button's centre in the page, once the card counts down.
SKIP_BUTTON = """(() => {
  const skip = Array.from(document.querySelectorAll("button")).find((b) => b.textContent.trim().toLowerCase() === "skip");
  if (!skip) return null;
  const r = skip.getBoundingClientRect();
  return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
})()"""
MICRO_PLAYING = "Boolean(document.querySelector('[data-testid=\"micro-orb-overlay\"]'))"


def tool(*command):
    result = subprocess.run(command, capture_output=True, text=True, timeout=TIMEOUT)
    return result.stdout.strip() if result.returncode == 0 else ""


def window_id(title):
    found = wait_for(f"an X window titled {title!r}", lambda: tool("xdotool", "search", "--name", f"^{title}$"))
    return int(found.split()[0])


def active():
    found = tool("xdotool", "getactivewindow")
    return int(found) if found else None


def stacking():
    """The managed windows from bottom to top."""
    text = tool("xprop", "-root", "_NET_CLIENT_LIST_STACKING")
    return [int(word.rstrip(","), 16) for word in text.partition("#")[2].split()]


def off_the_taskbar(window, what):
    state = tool("xprop", "-id", str(window), "_NET_WM_STATE")
    check("_NET_WM_STATE_SKIP_TASKBAR" in state and "_NET_WM_STATE_SKIP_PAGER" in state,
          f"{what} has no taskbar or pager entry ({state})")


def close(colour, expected, tolerance=6):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


def write_settings(home, fullscreen):
    settings = dict(SETTINGS, visuals=dict(SETTINGS["visuals"], fullscreen=fullscreen))
    with open(os.path.join(home, DATA_DIR, "settings.json"), "w") as f:
        json.dump(settings, f)


def start_program(options, env, home):
    program, lines = start([options.program], "program", env, stdin=subprocess.DEVNULL, cwd=home)
    lines.expect(r"schedulers started")
    control = Control(os.path.join(env["XDG_RUNTIME_DIR"], "tolvi-control.sock"), program)
    check_views(control)
    return program, control


def check_micro_breath(control, home, beneath):
    control.must("show", MICRO)
    micro = window_id("Tolvi — Micro Breath")
    wait_for("the micro breath to be on screen", lambda: micro in stacking())
    check(active() == beneath, "the micro breath shows without taking the focus")
    tool("xdotool", "windowactivate", "--sync", str(beneath))
    order = stacking()
    check(active() == beneath and order.index(micro) > order.index(beneath),
          f"the micro breath stays above the window beneath once that is focused again "
          f"(focused {active()}, beneath {beneath}, micro {micro}, bottom to top {order})")
    box = control.must("window", MICRO)
    corner = (box["x"] + 1, box["y"] + 1)
    colour = wait_for("the micro breath's corner to show the window beneath",
                      lambda: (lambda c: c if close(c, BENEATH) else None)(pixel(screenshot(os.path.join(home, "micro.ppm")), *corner)),
                      interval=0.3)
    check(close(colour, BENEATH), f"its transparent corner {corner} shows the window beneath ({colour})")
    off_the_taskbar(micro, "the micro breath")

    tool("xdotool", "windowmove", "--sync", str(micro), "300", "200")
    position_file = os.path.join(home, DATA_DIR, "micro_breath_reminders_position.json")
    moved = wait_for("the moved position to be saved", lambda: os.path.exists(position_file) and control.must("window", MICRO))
    saved = wait_for("the saved position to be the window's",
                     lambda: (lambda p: p if [p["x"], p["y"]] == [moved["x"], moved["y"]] else None)(json.load(open(position_file))),
                     ok=f"the moved micro breath's position is saved ({moved['x']}, {moved['y']})")
    return saved


def check_micro_breath_by_pointer(control, home, beneath):
    """A playing micro breath follows a drag and ends on a double click, under the window manager
    (which takes the pointer over for a move)."""
    control.must("trigger", MICRO)
    wait_for("the micro breath to play", lambda: control.page(MICRO, MICRO_PLAYING))
    start = control.must("window", MICRO)
    press = (start["x"] + start["width"] // 2, start["y"] + start["height"] // 2)
    tool("xdotool", "mousemove", str(press[0]), str(press[1]), "mousedown", "1")
    # The page turns the press into a drag once the pointer moves; until the window manager has
    # the pointer, each move goes to the page. The window ends where the pointer is let go.
    offset = (60, 40)
    step = [0]

    def following():
        step[0] = min(step[0] + 5, offset[0])
        tool("xdotool", "mousemove", str(press[0] + step[0]), str(press[1] + step[0] * offset[1] // offset[0]))
        now = control.must("window", MICRO)
        return (now["x"], now["y"]) != (start["x"], start["y"])

    wait_for("the micro breath to follow the pointer", following)
    tool("xdotool", "mousemove", str(press[0] + offset[0]), str(press[1] + offset[1]))
    target = (start["x"] + offset[0], start["y"] + offset[1])
    moved = wait_for("the micro breath to be where the pointer took it",
                     lambda: (lambda w: w if (w["x"], w["y"]) == target else None)(control.must("window", MICRO)))
    tool("xdotool", "mouseup", "1")
    check((moved["x"], moved["y"]) == target, f"a drag moves the micro breath by the pointer's way {offset} ({moved})")
    check(active() == beneath, "and gives it no focus")
    position_file = os.path.join(home, DATA_DIR, "micro_breath_reminders_position.json")
    saved = wait_for("the dragged position to be saved",
                     lambda: (lambda p: p if [p["x"], p["y"]] == [moved["x"], moved["y"]] else None)(json.load(open(position_file))))

    centre = (moved["x"] + moved["width"] // 2, moved["y"] + moved["height"] // 2)
    # Each click as a hand makes it: held down a moment, the pointer moving a pixel meanwhile.
    press_and_let_go = ["mousedown", "1", "mousemove_relative", "1", "1", "sleep", "0.1", "mouseup", "1"]
    tool("xdotool", "mousemove", str(centre[0]), str(centre[1]), *press_and_let_go, "sleep", "0.04", *press_and_let_go)
    wait_for("the micro breath to end", lambda: not control.visible(MICRO),
             ok="a double click on the micro breath ends it")
    return saved


def check_card_leaves_the_keyboard(control, options, env, home, beneath, beneath_lines):
    tool("xdotool", "windowactivate", "--sync", str(beneath))
    second = subprocess.run([options.shipped, PREAMBLE_LINK], env=env, cwd=home, stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, timeout=TIMEOUT)
    check(second.returncode == 0, f"a second launch with a preamble link exits with 0 ({second.returncode})")
    wait_for("the card to count down",
             lambda: (lambda s: s["cards"] == 1 and s["countdown"])(control.page(NOTIFICATION, CARD_STATE)))
    card = window_id("Tolvi — Notification")
    wait_for("the card to be on screen", lambda: card in stacking())
    order = stacking()
    check(active() == beneath and order.index(card) > order.index(beneath),
          f"the card shows above the focused window without taking the focus (focused {active()}, card {card})")
    off_the_taskbar(card, "the card")
    tool("xdotool", "type", "--delay", "30", "breathe")
    beneath_lines.expect(r"^beneath: typed breathe$")
    check(active() == beneath, "what the user types while the card shows reaches the focused window")

    box = control.must("window", NOTIFICATION)
    skip = wait_for("the card's Skip button", lambda: control.page(NOTIFICATION, SKIP_BUTTON))
    tool("xdotool", "mousemove", str(box["x"] + skip[0]), str(box["y"] + skip[1]), "click", "1")
    wait_for("the card to hide", lambda: not control.visible(NOTIFICATION), ok="a click on the card's Skip answers it")
    check(control.visible(PROMPT) is False, "and no prompt follows a skipped preamble")


def check_micro_breath_without_compositor(control, home, compositor):
    stop(compositor)
    wait_for("the compositor to leave the screen", lambda: not tool("xdotool", "search", "--name", "^picom$"))
    control.must("show", MICRO)
    box = control.must("window", MICRO)
    corner = (box["x"] + 2, box["y"] + 2)
    colour = wait_for("the micro breath's corner to show the window beneath without a compositor",
                      lambda: (lambda c: c if close(c, BENEATH) else None)(pixel(screenshot(os.path.join(home, "micro.ppm")), *corner)),
                      interval=0.3)
    check(close(colour, BENEATH), f"without a compositor its corner {corner} shows the window beneath ({colour})")


def show_prompt(control, options, env, home, fullscreen):
    """Starts a prompt by a link with visuals.fullscreen as given; returns once it breathes in."""
    write_settings(home, fullscreen)
    second = subprocess.run([options.shipped, LINK], env=env, cwd=home, stdin=subprocess.DEVNULL, capture_output=True,
                            text=True, timeout=TIMEOUT)
    if second.returncode != 0:
        fail(f"the second launch with the link ended with {second.returncode}: {second.stdout}{second.stderr}")
    wait_for("the prompt to show", lambda: control.visible(PROMPT))
    wait_for("the prompt to breathe in", lambda: breathing_in(control.page(PROMPT, SESSION_STATE)))


def skip_prompt(control):
    wait_for("the prompt's Skip button", lambda: control.page(PROMPT, SKIP))
    wait_for("the prompt window to hide", lambda: not control.visible(PROMPT))


def check_prompts(control, options, env, home):
    show_prompt(control, options, env, home, fullscreen=False)
    prompt = window_id("Tolvi — Breathe")
    wait_for("the windowed prompt to take the focus", lambda: active() == prompt, ok="the windowed prompt has the focus")
    own = control.must("window", PROMPT)
    check((own["width"], own["height"]) == (480, 480), f"the windowed prompt is 480 x 480 ({own})")
    corner = (own["x"] + 2, own["y"] + 2)
    # The compositor draws a newly mapped window at its next repaint.
    colour = wait_for("the prompt's corner to show the window beneath",
                      lambda: (lambda c: c if close(c, BENEATH) else None)(pixel(screenshot(os.path.join(home, "prompt.ppm")), *corner)),
                      interval=0.3)
    check(close(colour, BENEATH), f"its rounded corner {corner} shows the window beneath ({colour})")
    off_the_taskbar(prompt, "the prompt")
    skip_prompt(control)

    show_prompt(control, options, env, home, fullscreen=True)
    covers = lambda: (lambda w: (w["x"], w["y"], w["width"], w["height"]) == (0, 0, *SCREEN) and w)(control.must("window", PROMPT))
    wait_for("the full-screen prompt to cover the screen", covers, ok="the full-screen prompt covers the screen")
    page = wait_for("the page to lay out over the whole screen",
                    lambda: (lambda size: size if tuple(size) == SCREEN else None)(control.page(PROMPT, PAGE_SIZE)))
    check(tuple(page) == SCREEN, f"and its page is laid out at {page[0]} x {page[1]}")
    wait_for("the full-screen prompt to have the focus", lambda: active() == prompt, ok="the full-screen prompt has the focus")
    skip_prompt(control)

    show_prompt(control, options, env, home, fullscreen=False)
    back = wait_for("the windowed prompt to have its own size again",
                    lambda: (lambda w: w if (w["width"], w["height"]) == (480, 480) else None)(control.must("window", PROMPT)))
    check((back["x"], back["y"]) == (own["x"], own["y"]),
          f"after full screen the windowed prompt is back at its size and place ({back} after {own})")
    skip_prompt(control)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True, help="the test build of the program")
    parser.add_argument("--shipped", required=True, help="the program as shipped")
    options = parser.parse_args()
    for name in ("program", "shipped"):
        setattr(options, name, os.path.abspath(getattr(options, name)))

    home = tempfile.mkdtemp(prefix="tolvi-wm-")
    env = private_env(home)
    os.makedirs(os.path.join(home, DATA_DIR))
    write_settings(home, False)
    children = []
    control = None
    try:
        manager, _ = start(["openbox", "--sm-disable"], "openbox", env)
        children.append(manager)
        wait_for("openbox to manage the screen", lambda: "window id" in tool("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"))
        compositor, _ = start(["picom", "--backend", "xrender"], "picom", env)
        children.append(compositor)
        wait_for("picom to composite the screen", lambda: tool("xdotool", "search", "--name", "^picom$"))
        helper, helper_lines = start(["/usr/bin/python3", os.path.join(HERE, "beneath.py")], "beneath", env)
        children.append(helper)
        helper_lines.expect(r"^beneath: ready")
        beneath = window_id("beneath")

        program, control = start_program(options, env, home)
        children.append(program)
        check_micro_breath(control, home, beneath)
        saved = check_micro_breath_by_pointer(control, home, beneath)
        check_card_leaves_the_keyboard(control, options, env, home, beneath, helper_lines)
        check_prompts(control, options, env, home)
        check_micro_breath_without_compositor(control, home, compositor)

        control.close()
        stop(program)
        program, control = start_program(options, env, home)
        children.append(program)
        again = control.must("window", MICRO)
        check([again["x"], again["y"]] == [saved["x"], saved["y"]],
              f"after a restart the micro breath is where it was moved to ({again['x']}, {again['y']})")
    finally:
        if control:
            control.close()
        for child in reversed(children):
            stop(child)
    shutil.rmtree(home, ignore_errors=True)
    print("the program works under a window manager", flush=True)


if __name__ == "__main__":
    main()
