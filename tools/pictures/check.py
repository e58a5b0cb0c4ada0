#!/usr/bin/python3
"""Every picture the docs name is there, shows something and has the size of the window it shows.

The docs are README.md and docs/*.md; a picture is named by a Markdown image (inline or by
reference), or by a link into docs/screenshots. Each one must be a PNG file that is not of one
colour or nearly so (pictures.py says how near), of the size its window is declared with in
context/app_context.cpp; which window a picture shows is pictures.py's table. Quick, and needs no
build: `python3 tools/pictures/check.py [--root DIR]`. scripts/test runs it early.

Standard library only, plus ImageMagick's `convert` (pictures.py)."""
import argparse
import os
import re
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pictures  # noqa: E402

INLINE = re.compile(r"(!?)\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE_USE = re.compile(r"!\[(?:[^\]\\]|\\.)*\]\[([^\]]*)\]")
REFERENCE = re.compile(r"^ {0,3}\[([^\]]+)\]:\s*<?([^\s>]+)>?")
FENCE = re.compile(r"^ {0,3}(```|~~~)")
EXTERNAL = re.compile(r"^[a-z][a-z0-9+.-]*:", re.IGNORECASE)


def documents(root):
    return [Path(root, "README.md")] + sorted(Path(root, "docs").glob("*.md"))


def named(root):
    """(document, line number, picture's path from the root) for each picture a document names,
    outside fenced code."""
    root = Path(root).resolve()
    folder = root / pictures.FOLDER
    found = []
    for document in documents(root):
        if not document.is_file():
            continue
        lines = document.read_text().splitlines()
        outside, fenced = [], False
        for number, line in enumerate(lines, 1):
            if FENCE.match(line):
                fenced = not fenced
            elif not fenced:
                outside.append((number, line))
        references = {m[1].lower(): m[2] for _, line in outside if (m := REFERENCE.match(line))}

        def note(number, target, image):
            if EXTERNAL.match(target) or target.startswith("#"):
                return
            path = (document.parent / target.split("#")[0]).resolve()
            if image or (folder in path.parents and not target.endswith("/")):
                found.append((document.relative_to(root), number, path.relative_to(root) if root in path.parents else path))

        for number, line in outside:
            for match in INLINE.finditer(line):
                note(number, match[2], match[1] == "!")
            for match in REFERENCE_USE.finditer(line):
                target = references.get(match[1].lower())
                if target:
                    note(number, target, True)
            definition = REFERENCE.match(line)
            if definition:
                note(number, definition[2], False)
    return found


def problem(root, picture, windows, sizes):
    """What is wrong with one named picture, or None."""
    path = Path(root, picture)
    if not path.is_file():
        return "is not there"
    window = windows.get(path.name) if path.parent == Path(root, pictures.FOLDER).resolve() else None
    if window is None:
        return "shows no window that tools/pictures/pictures.py knows (its table names each picture's window)"
    try:
        kind, width, height, colours = pictures.read(path)
    except pictures.Unreadable as error:
        return f"cannot be read ({error})"
    if kind != "PNG":
        return f"is a {kind} file, not a PNG"
    expected = sizes.get(window)
    if expected is None:
        return f"shows the window {window!r}, which {pictures.WINDOW_DEFINITIONS} does not declare"
    if (width, height) != expected:
        return f"is {width} x {height}, not the {expected[0]} x {expected[1]} of the {window} window"
    colour, share = pictures.dominant(colours)
    if share >= pictures.NEARLY_ALL:
        return f"is of one colour or nearly so ({share:.1%} of it within {pictures.TOLERANCE}/255 of {pictures.hex_colour(colour)})"
    return None


def check(root):
    """The failures, one line each: where the picture is named and what is wrong with it."""
    root = Path(root).resolve()
    windows = pictures.pictures()
    sizes = pictures.window_sizes(root)
    names = named(root)
    unique = sorted({picture for _, _, picture in names})
    with ThreadPoolExecutor(max_workers=4) as pool:
        problems = dict(zip(unique, pool.map(lambda p: problem(root, p, windows, sizes), unique)))
    failures = [f"{document}:{number}: {picture} {problems[picture]}" for document, number, picture in names
                if problems[picture]]
    return failures, unique


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=str(pictures.ROOT), help="the project's folder (default: this tree)")
    root = parser.parse_args().root
    failures, checked = check(root)
    for failure in failures:
        print(failure)
    if failures:
        print(f"pictures: {len(failures)} problem(s) in the pictures the docs name "
              f"(scripts/pictures takes them again from the program)")
        return 1
    print(f"pictures: the {len(checked)} pictures the docs name are drawn at their windows' sizes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
