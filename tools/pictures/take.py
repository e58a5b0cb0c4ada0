#!/usr/bin/python3
"""Takes every picture of docs/screenshots (pictures.py names them) from the program as a user
meets it: the test build of this tree, which is the shipped program with the system tests' control
channel (tests/system/control_plugin.hpp) and the project's version, in temporary homes under
Xvfb on a private session bus, with the presets it ships and a week of sessions:
  - a first run's greeting, in the light and the dark theme (the dark one as a dark desktop asks
    for it, through the GTK theme); the light run's onboarding is then walked through as a user
    does, which writes the settings the later runs start from;
  - a week of sessions recorded through the program's own command, as its pages record them, and
    the prompt set to play in its window rather than full screen, so that its picture is the
    window's 480 x 480;
  - the card a reminder shows first, the prompt mid-inhale and its end screen, and the micro
    breath (dark in either theme);
  - every section of the settings window, in both themes.
Each picture is the window's part of the screen, taken once the window has come to rest (the
prompt and the micro breath at a moment of their breath) and shows more than one colour.

scripts/pictures builds the program and runs this under xvfb-run and dbus-run-session:

    python3 tools/pictures/take.py --program build/dev-quick/tests/system/tolvi_under_test \\
      --shipped build/dev-quick/src/tolvi --out docs/screenshots

Standard library only, plus ImageMagick's `import` and `convert`."""
import argparse
import datetime
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
SYSTEM_TESTS = os.path.join(HERE, "..", "..", "tests", "system")
sys.path[:0] = [HERE, SYSTEM_TESTS, os.path.join(HERE, "..", "letterings")]
import pictures  # noqa: E402
from desktop import TIMEOUT, fail, parse_paths, private_env, start, stop, wait_for, wait_program_gone  # noqa: E402
from program_system_test import DATA_DIR, PAGE_STATE, SKIP_CARD, Control, mounted  # noqa: E402
from screenshots import LETTERING, PRESS, STEP_SHOWS, STEPS  # noqa: E402

# As a desktop whose theme is dark asks GTK programs, and so the web view, for the dark look.
DARK_DESKTOP = {"GTK_THEME": "Adwaita:dark"}

# What the fades, moves and charts write as they run (inline styles, paths) and whether any CSS
# transition or animation still runs; a view is at rest once three readings in a row are alike.
MOTION = """(() => [
  Array.from(document.querySelectorAll("[style], path"), (e) => `${e.getAttribute("style")} ${e.getAttribute("d")}`).join("|"),
  document.getAnimations().filter((a) => a.playState === "running" && a.effect.getTiming().iterations !== Infinity).length,
])()"""
OPACITY = """(() => {
  const element = document.querySelector(%s);
  return element ? Number(getComputedStyle(element).opacity) : null;
})()"""
OPEN_SECTION = """(() => {
  const entry = Array.from(document.querySelectorAll('nav[aria-label="Settings sections"] li button'))
    .find((button) => button.textContent.trim() === %s);
  if (entry) entry.click();
  return Boolean(entry);
})()"""
# The section whose heading reads the name: alone (the one it replaced has faded out), taking input,
# with its content come (a section loaded on demand is empty until then).
SECTION_SHOWN = """(() => {
  const heading = document.querySelector("h1");
  const sections = document.querySelectorAll('[data-testid="section"]');
  return heading !== null && heading.textContent.trim() === %s && sections.length === 1 && !sections[0].inert &&
    sections[0].textContent.trim() !== "" && document.fonts.status === "loaded";
})()"""
STATISTICS_DRAWN = r"""document.querySelectorAll(".recharts-surface").length > 0 &&
  /Sessions\s*[1-9]/.test(document.body.innerText)"""
PROMPT_STATE = """(() => {
  const text = (id) => (document.querySelector(`[data-testid="${id}"]`) || {}).innerText || null;
  return {instruction: text("instruction"), round: text("round-counter"), count: text("orb-count"),
          goal: /goal has been reached/.test(document.body.innerText)};
})()"""
CALL = """(() => {
  window.__answer = undefined;
  const bridge = window.__TOLVI__;
  const calls = %s;
  calls.reduce((done, [command, args]) => done.then((answers) => bridge.invoke(command, args)
      .then((answer) => [...answers, answer])), Promise.resolve([]))
    .then((answers) => { window.__answer = {answers}; }, (error) => { window.__answer = {error: String(error)}; });
  return true;
})()"""
NOTICE_LINK = "tolviapp-io://start-breathing?notification=" + urllib.parse.quote(
    json.dumps({"notification_type": "BreathingPrompt", "duration": 60}, separators=(",", ":")), safe="")


class Program:
    """The program in `home`, as a user of that theme's desktop starts it, until stop()."""

    def __init__(self, options, home, theme):
        self.options, self.home = options, home
        self.env = private_env(home)
        if theme == "dark":
            self.env.update(DARK_DESKTOP)
        self.process, self.lines = start([options.program], f"the program ({theme})", self.env,
                                         stdin=subprocess.DEVNULL, cwd=home)
        self.control = Control(os.path.join(self.env["XDG_RUNTIME_DIR"], "tolvi-control.sock"), self.process)
        wait_for("the settings page to mount", lambda: mounted(self.control.page(pictures.SETTINGS, PAGE_STATE)))

    def page(self, window, script):
        """The script's value, or None while the page cannot answer (made again after a prompt)."""
        return self.control.read(window, script)

    def call(self, window, *calls):
        """The answers to the program's commands, called in order from a page as its code calls them."""
        what = calls[0][0] + (f" and {len(calls) - 1} more calls" if len(calls) > 1 else "")
        self.control.page(window, CALL % json.dumps([list(call) for call in calls]))
        answer = wait_for(f"{what} to answer",
                          lambda: self.page(window, "window.__answer === undefined ? null : window.__answer"))
        if "error" in answer:
            fail(f"{what}: {answer['error']}")
        return answer["answers"]

    def show(self, window):
        self.control.must("show", window)
        wait_for(f"the {window} window to show", lambda: self.control.visible(window))

    def at_rest(self, window):
        readings = []

        def still():
            readings.append(self.page(window, MOTION))
            last = readings[-1]
            return len(readings) >= 3 and last is not None and last == readings[-2] == readings[-3] and last[1] == 0

        wait_for(f"the {window} window to come to rest", still)

    def shoot(self, window, name):
        """The window's part of the screen, or None while it is of one colour or nearly so (a
        window shown before the web view has drawn in it)."""
        box = self.control.must("window", window)
        expected = pictures.window_sizes()[window]
        if (box["width"], box["height"]) != expected:
            fail(f"the {window} window is {box['width']} x {box['height']}, not the {expected[0]} x {expected[1]} it "
                 f"is declared with")
        path = os.path.join(self.options.out, name)
        # A picture that shows nothing never takes the place of the one there.
        taken = path + ".taken"
        subprocess.run(["import", "-window", "root", "-crop", f"{box['width']}x{box['height']}+{box['x']}+{box['y']}",
                        "+repage", "-strip", f"png:{taken}"], check=True, timeout=TIMEOUT)
        _, _, _, colours = pictures.read(taken)
        if pictures.nearly_one_colour(colours):
            os.remove(taken)
            return None
        os.replace(taken, path)
        return path

    def shoot_settled(self, window, name):
        """A picture of a window at rest: taken again until two in a row are alike and show
        something, so that the web view has drawn what the page holds."""
        shots = []

        def settled():
            path = self.shoot(window, name)
            if not path:
                shots.append(None)
                return None
            with open(path, "rb") as f:
                shots.append(f.read())
            return path if len(shots) >= 2 and shots[-1] == shots[-2] else None

        return wait_for(f"a settled picture of the {window} window", settled, interval=0.3)

    def stop(self):
        self.control.close()
        stop(self.process)
        wait_program_gone(self.env["XDG_RUNTIME_DIR"])


def greeting(program, theme):
    """A first run's greeting, once its lettering is written and its button has come."""
    program.show(pictures.SETTINGS)
    wait_for("the greeting's lettering to be drawn",
             lambda: program.page(pictures.SETTINGS, LETTERING % json.dumps('svg[aria-label="Hello"]')))
    wait_for("the Get started button to come",
             lambda: program.page(pictures.SETTINGS, OPACITY % json.dumps('[data-testid="onboarding"] button')) == 1)
    program.at_rest(pictures.SETTINGS)
    return program.shoot_settled(pictures.SETTINGS, pictures.onboarding_picture(theme))


def walk_onboarding(program):
    """Through the onboarding as a user goes, taking what each step offers; its end saves the settings."""
    if not program.page(pictures.SETTINGS, PRESS % json.dumps("Get started")):
        fail("the greeting has no Get started")
    for index, text, button in STEPS:
        wait_for(f"step {index + 1}", lambda: program.page(pictures.SETTINGS, STEP_SHOWS % (index, json.dumps(text))))
        wait_for(f"{button} on step {index + 1}", lambda: program.page(pictures.SETTINGS, PRESS % json.dumps(button)))
    settings = os.path.join(program.home, DATA_DIR, "settings.json")

    def saved():
        try:
            with open(settings) as f:
                return json.load(f).get("completed_onboarding")
        except (OSError, ValueError):
            return None

    wait_for("the onboarding's settings to be saved", saved)


def phases(countdown, pattern, rounds, played):
    """A session's phases as the prompt's recorder writes them: the countdown, then each round's
    phases of more than 0 s; the first `played` seconds of them played."""
    planned = [("countdown", countdown)] + [(kind, pattern[key]) for _ in range(rounds) for kind, key in
                                            (("inhale", "inhale"), ("hold-in", "hold_in"), ("exhale", "exhale"),
                                             ("hold-out", "hold_out")) if pattern[key] > 0]
    recorded = []
    for kind, seconds in planned:
        share = min(1.0, max(0.0, played / seconds))
        played -= seconds
        recorded.append({"phase_type": kind, "duration_ms": round(seconds * 1000), "completion_rate": round(share, 3)})
    return recorded


def utc(moment):
    """An instant as the pages write one: UTC, with milliseconds and "Z"."""
    return moment.astimezone(datetime.timezone.utc).isoformat(timespec="milliseconds").replace("+00:00", "Z")


def week_of_sessions(presets, now):
    """The sessions of a week's use up to `now` (local time): four or five reminders a day, at most
    one of them a day skipped or snoozed, and one day of two, which the streak takes as a rest day;
    the default preset most of the time and the other built-in ones now and then; the same on each
    run of one day. Today has two, finished, so that the prompt the pictures play meets the day's
    goal (three sessions, by default)."""
    builtin = {preset["label"]: preset for preset in presets if preset["is_builtin"]}
    choices = [builtin[name] for name in ("Just Breathe", "Box Breath", "4-7-8")]
    rng = random.Random(now.date().toordinal())
    midnight = now.replace(hour=0, minute=0, second=0, microsecond=0)
    days = []
    for back, count in zip(range(7, 0, -1), (4, 4, 5, 2, 4, 5, 4)):
        day = midnight - datetime.timedelta(days=back)
        starts = [day + datetime.timedelta(hours=hour, minutes=rng.randrange(60))
                  for hour in sorted(rng.sample(range(8, 22), count))]
        early = rng.randrange(count) if rng.random() < 0.6 else None
        days.append([(start, rng.choice(["skipped", "snoozed"]) if i == early else "finished")
                     for i, start in enumerate(starts)])
    earlier = max(midnight, now - datetime.timedelta(hours=3))
    if now - earlier < datetime.timedelta(minutes=10):
        fail("today is not 10 minutes old: take the pictures again a little later, so that today has its sessions")
    days.append([(earlier + (now - earlier) * share, "finished") for share in (0.2, 0.6)])
    sessions = []
    for started, ending in (session for day in days for session in day):
        preset = rng.choices(choices, weights=(6, 2, 1))[0]
        pattern, rounds, countdown = preset["pattern"], 8, 10.0
        length = countdown + rounds * sum(pattern.values())
        played = {"finished": length, "skipped": rng.uniform(countdown, length * 0.6),
                  "snoozed": rng.uniform(1.0, countdown)}[ending]
        sessions.append({"started_date": utc(started), "completed_date": utc(started + datetime.timedelta(seconds=played)),
                         "completion_type": ending,
                         "sequences": [{"phases": phases(countdown, pattern, rounds, played)}]})
    return sessions


def record_the_week(program):
    presets = program.call(pictures.SETTINGS, ("breath_cycle_preset_find_all", {}))[0]
    sessions = week_of_sessions(presets, datetime.datetime.now().astimezone())
    program.call(pictures.SETTINGS, *[("breath_session_stats_create", {"entity": entity}) for entity in sessions])
    print(f"(recorded {len(sessions)} sessions over the week)", flush=True)
    settings = program.call(pictures.SETTINGS, ("load_settings", {}))[0]
    settings["visuals"]["fullscreen"] = False
    program.call(pictures.SETTINGS, ("save_settings", {"newSettings": settings}))


def reminders(program):
    """The card, the prompt mid-inhale and its end screen, and the micro breath."""
    taken = []
    handed = subprocess.run([program.options.shipped, NOTICE_LINK], env=program.env, cwd=program.home,
                            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=TIMEOUT)
    if handed.returncode != 0:
        fail(f"the card's link was not handed over: {handed.stdout}{handed.stderr}")
    wait_for("the card to show", lambda: program.control.visible(pictures.NOTIFICATION))
    wait_for("the card's countdown", lambda: program.page(
        pictures.NOTIFICATION, 'document.querySelectorAll(\'[data-testid="preamble-countdown"]\').length === 1'))
    program.at_rest(pictures.NOTIFICATION)
    taken.append(program.shoot_settled(pictures.NOTIFICATION, pictures.CARD_PICTURE))
    if not program.page(pictures.NOTIFICATION, SKIP_CARD):
        fail("the card has no skip")
    wait_for("the card to go", lambda: not program.control.visible(pictures.NOTIFICATION))

    # As the tray's Breathe Now: the user's pattern, Just Breathe's 5 s inhale from a count of 6.
    # From the second round on, as the first breath after a start may be drawn late.
    program.control.must("trigger", pictures.PROMPT)

    def mid_inhale():
        state = program.page(pictures.PROMPT, PROMPT_STATE) or {}
        round_number = (state.get("round") or "").split("/")[0].strip()
        breathing = state.get("instruction") == "INHALE" and round_number.isdigit() and int(round_number) >= 2
        return program.shoot(pictures.PROMPT, pictures.PROMPT_PICTURE) if breathing and state["count"] == "3" else None

    taken.append(wait_for("the prompt mid-inhale from its second round on", mid_inhale, timeout=TIMEOUT * 2, interval=0.05))
    wait_for("the end screen to say that the day's goal is reached",
             lambda: (program.page(pictures.PROMPT, PROMPT_STATE) or {}).get("goal"), timeout=TIMEOUT * 2)
    program.at_rest(pictures.PROMPT)
    taken.append(program.shoot_settled(pictures.PROMPT, pictures.SESSION_END_PICTURE))
    wait_for("the prompt to close", lambda: not program.control.visible(pictures.PROMPT))

    # Once it has faded in, near the end of its first breath in (the count's 2 of 6).
    program.control.must("trigger", pictures.MICRO_BREATH)
    micro = pictures.MICRO_BREATH

    def breathing_in():
        shown = program.page(micro, OPACITY % json.dumps('[data-testid="micro-orb"]')) == 1
        count = (program.page(micro, PROMPT_STATE) or {}).get("count")
        return program.shoot(micro, pictures.MICRO_BREATH_PICTURE) if shown and count == "2" else None

    taken.append(wait_for("the micro breath near the end of its breath in", breathing_in, interval=0.05))
    wait_for("the micro breath to close", lambda: not program.control.visible(micro), timeout=TIMEOUT * 2)
    return taken


def sections(program, theme):
    """Each section of the settings window, as its sidebar entry opens it."""
    program.show(pictures.SETTINGS)
    taken = []
    for section in pictures.SECTIONS:
        wait_for(f"the sidebar's entry {section!r} to be clicked",
                 lambda: program.page(pictures.SETTINGS, OPEN_SECTION % json.dumps(section)))
        wait_for(f"the {section} section to show", lambda: program.page(pictures.SETTINGS, SECTION_SHOWN % json.dumps(section)))
        if section == "Statistics":
            wait_for("the statistics to draw", lambda: program.page(pictures.SETTINGS, STATISTICS_DRAWN))
        program.at_rest(pictures.SETTINGS)
        taken.append(program.shoot_settled(pictures.SETTINGS, pictures.section_picture(section, theme)))
    return taken


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    options = parse_paths(parser, program="the test build of the program (tolvi_under_test)",
                          shipped="the shipped launcher, tolvi, which hands a link to the running program",
                          out="the folder the pictures go to (docs/screenshots)")
    os.makedirs(options.out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="tolvi-pictures-")
    user, newcomer = os.path.join(work, "user"), os.path.join(work, "newcomer")
    for home in (user, newcomer):
        os.makedirs(home)
    started = time.monotonic()
    watcher, watcher_lines = start(["/usr/bin/python3", os.path.join(SYSTEM_TESTS, "sni_watcher.py")], "watcher",
                                   private_env(work))
    program = None
    taken = []
    try:
        watcher_lines.expect(r"^watcher: ready")
        for theme, home in (("dark", newcomer), ("light", user)):
            program = Program(options, home, theme)
            taken.append(greeting(program, theme))
            if home == user:
                walk_onboarding(program)
                record_the_week(program)
            program.stop()
        for theme in pictures.THEMES:
            program = Program(options, user, theme)
            if theme == "light":
                taken += reminders(program)
            taken += sections(program, theme)
            program.stop()
        program = None
    finally:
        if program:
            program.control.close()
            stop(program.process)
        stop(watcher)
        shutil.rmtree(work, ignore_errors=True)
    names = {os.path.basename(path) for path in taken}
    missing = sorted(set(pictures.pictures()) - names)
    if missing:
        fail(f"pictures.py names pictures this does not take: {missing}")
    print(f"took {len(names)} pictures into {options.out} in {time.monotonic() - started:.0f}s", flush=True)


if __name__ == "__main__":
    main()
