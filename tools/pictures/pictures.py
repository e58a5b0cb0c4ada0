"""The pictures of docs/screenshots: which window each one shows, how large that window is, and
whether a picture is of one colour or nearly so. take.py takes exactly these pictures; check.py
checks the ones the docs name.

Standard library only, plus ImageMagick's `convert` to read a picture's colours."""
import re
import subprocess
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
FOLDER = "docs/screenshots"
# Where the program declares its four windows, with the size each one opens at.
WINDOW_DEFINITIONS = "context/app_context.cpp"

SETTINGS, PROMPT, MICRO_BREATH, NOTIFICATION = "settings", "breathing_prompt", "micro_breath_reminders", "notification"
THEMES = ["light", "dark"]
# The settings window's sections as its sidebar names them, in its order (Shortcuts is hidden on Linux).
SECTIONS = ["Breathing Prompt", "Micro Reminders", "Visuals", "Breath pattern presets", "Statistics", "Streak Settings",
            "Reminder Interval", "Active Hours", "All playlists", "Smart Pause", "General", "Updates"]


def slug(name):
    return re.sub(r"[^a-z0-9]+", "-", name.lower()).strip("-")


def section_picture(section, theme):
    return f"settings-{slug(section)}-{theme}.png"


def onboarding_picture(theme):
    return f"onboarding-{theme}.png"


# The reminder windows are dark in either theme, so each has one picture.
CARD_PICTURE = "notification.png"
PROMPT_PICTURE = "prompt.png"
SESSION_END_PICTURE = "session-end.png"
MICRO_BREATH_PICTURE = "micro-breath.png"


def pictures():
    """Every picture's file name and the label of the window it shows."""
    shown = {CARD_PICTURE: NOTIFICATION, PROMPT_PICTURE: PROMPT, SESSION_END_PICTURE: PROMPT,
             MICRO_BREATH_PICTURE: MICRO_BREATH}
    for theme in THEMES:
        shown[onboarding_picture(theme)] = SETTINGS
        for section in SECTIONS:
            shown[section_picture(section, theme)] = SETTINGS
    return shown


DECLARED = re.compile(r'declared\(\s*"(?P<label>[^"]+)",\s*"(?:[^"\\]|\\.)*",\s*(?P<width>\d+),\s*(?P<height>\d+)\s*\)')


def window_sizes(root=ROOT):
    """The size each window opens at, by label, as the program declares it; fails when none is
    found there, so that a change to the declarations cannot leave the check without sizes."""
    source = Path(root, WINDOW_DEFINITIONS).read_text()
    sizes = {m["label"]: (int(m["width"]), int(m["height"])) for m in DECLARED.finditer(source)}
    if not sizes:
        raise RuntimeError(f"no window declarations (declared(label, title, width, height)) in {WINDOW_DEFINITIONS}")
    return sizes


# A picture is of nearly one colour when this share of its pixels or more lies within TOLERANCE (of
# 255, in each channel) of its most common colour. A settings section, the sparsest picture, has
# 2 % to 4 % of its pixels away from its background; a blank window with its frame has under 0.5 %.
NEARLY_ALL = 0.99
TOLERANCE = 24
HISTOGRAM_LINE = re.compile(r"^\s*(\d+):\s*\(([^)]*)\)")


class Unreadable(Exception):
    """A file that is not a picture ImageMagick reads."""


def read(path):
    """(format, width, height, [(count, (r, g, b, a)), ...]) of a picture, its colours from
    ImageMagick's histogram at 8 bits a channel, each premultiplied by its alpha so that every
    transparent pixel is one colour."""
    result = subprocess.run(["convert", str(path), "-depth", "8", "-format", "%m %w %h\n", "-write", "info:-",
                             "-format", "%c", "histogram:info:-"], capture_output=True, text=True)
    if result.returncode != 0:
        raise Unreadable(result.stderr.strip() or f"convert ended with {result.returncode}")
    head, *lines = result.stdout.splitlines()
    kind, width, height = head.split()
    colours = []
    for line in lines:
        match = HISTOGRAM_LINE.match(line)
        if not match:
            continue
        channels = [round(float(value)) for value in match[2].split(",")]
        # Grey, grey and alpha, RGB or RGBA.
        rgb = channels[:1] * 3 if len(channels) <= 2 else channels[:3]
        alpha = channels[-1] if len(channels) in (2, 4) else 255
        colours.append((int(match[1]), tuple(c * alpha // 255 for c in rgb) + (alpha,)))
    return kind, int(width), int(height), colours


def dominant(colours):
    """The most common colour and the share of the pixels within TOLERANCE of it."""
    total = sum(count for count, _ in colours)
    _, most = max(colours)
    near = sum(count for count, colour in colours if all(abs(a - b) <= TOLERANCE for a, b in zip(colour, most)))
    return most, near / total


def nearly_one_colour(colours):
    return dominant(colours)[1] >= NEARLY_ALL


def hex_colour(colour):
    return "#" + "".join(f"{c:02x}" for c in (colour[:3] if colour[3] == 255 else colour))
