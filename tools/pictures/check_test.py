#!/usr/bin/python3
"""The docs' pictures check (check.py) on small trees of its own: which pictures the docs name,
and each way a named picture fails, the one-colour picture the README once showed among them
(fixtures/one-colour.png). Window sizes come from this tree's context/app_context.cpp.

Standard library only, plus ImageMagick's `convert`, which makes the other pictures."""
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

sys.dont_write_bytecode = True
HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import check  # noqa: E402
import pictures  # noqa: E402

CARD = f"{pictures.FOLDER}/{pictures.CARD_PICTURE}"
ONE_COLOUR = HERE / "fixtures" / "one-colour.png"


class Tree:
    """A project folder holding the program's window declarations, docs and pictures."""

    def __init__(self, case):
        self.root = Path(tempfile.mkdtemp(prefix="tolvi-pictures-check-"))
        case.addCleanup(shutil.rmtree, self.root)
        (self.root / "context").mkdir()
        shutil.copy(pictures.ROOT / pictures.WINDOW_DEFINITIONS, self.root / pictures.WINDOW_DEFINITIONS)
        (self.root / pictures.FOLDER).mkdir(parents=True)

    def write(self, name, text):
        path = self.root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(textwrap.dedent(text))

    def picture(self, name, *drawing):
        """A picture made by `convert` with the given arguments (a last one such as "jpeg:" names
        the file's format), or the one-colour fixture."""
        path = self.root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        if drawing == ("one colour",):
            shutil.copy(ONE_COLOUR, path)
            return
        kind = drawing[-1] if drawing[-1].endswith(":") else ""
        subprocess.run(["convert", *drawing[: len(drawing) - bool(kind)], f"{kind}{path}"], check=True, capture_output=True)


# A card-sized picture that shows something: a gradient, with a light box on it.
SHOWS = ["-size", "432x140", "gradient:#201040-#6040c0", "-fill", "white", "-draw", "rectangle 20,20 120,60"]


class NamedPictures(unittest.TestCase):
    def test_images_links_and_references_are_named_code_and_other_places_are_not(self):
        tree = Tree(self)
        tree.write("README.md", """\
            # Tolvi
            ![The card](docs/screenshots/notification.png)
            A [picture of the prompt](docs/screenshots/prompt.png "mid-inhale") and [the folder](docs/screenshots/),
            [the docs](docs/README.md), ![an icon](https://example.org/icon.png), [a heading](#commands).

            ```
            ![in a code block](docs/screenshots/code.png)
            ```
            ![The micro breath][micro]

            [micro]: docs/screenshots/micro-breath.png
            """)
        tree.write("docs/gallery.md", "![The end screen](screenshots/session-end.png)\n")
        tree.write("docs/nested/other.md", "![Not a doc of the top folder](../screenshots/settings-general-light.png)\n")
        found = [(str(document), line, str(picture)) for document, line, picture in check.named(tree.root)]
        self.assertEqual(found, [
            ("README.md", 2, CARD),
            ("README.md", 3, "docs/screenshots/prompt.png"),
            ("README.md", 9, "docs/screenshots/micro-breath.png"),
            ("README.md", 11, "docs/screenshots/micro-breath.png"),
            ("docs/gallery.md", 1, "docs/screenshots/session-end.png"),
        ])


class Problems(unittest.TestCase):
    CASES = [
        # name, the picture named as the card (convert's arguments; none: not there), what is wrong
        ("a picture of the card's size that shows something", SHOWS, None),
        ("the README's card of one colour", ["one colour"], "is of one colour or nearly so (100.0% of it within 24/255 of #000000)"),
        ("a black card with a small light box: nearly one colour",
         ["-size", "432x140", "xc:black", "-fill", "white", "-draw", "rectangle 0,0 29,9"], "is of one colour or nearly so"),
        ("a card left transparent, whatever colours its pixels carry",
         ["-size", "432x140", "gradient:red-blue", "-alpha", "set", "-channel", "A", "-evaluate", "set", "0", "+channel"],
         "is of one colour or nearly so"),
        ("a picture one pixel wider than the card", [*SHOWS, "-extent", "433x140"],
         "is 433 x 140, not the 432 x 140 of the notification window"),
        ("a picture of the prompt's size", [*SHOWS, "-resize", "480x480!"], "is 480 x 480, not the 432 x 140"),
        ("a JPEG file named .png", [*SHOWS, "jpeg:"], "is a JPEG file, not a PNG"),
        ("no picture", None, "is not there"),
    ]

    def test_each_way_a_named_picture_fails(self):
        for name, drawing, wrong in self.CASES:
            with self.subTest(name):
                tree = Tree(self)
                tree.write("README.md", "Tolvi.\n\n![The card](docs/screenshots/notification.png)\n")
                if drawing:
                    tree.picture(CARD, *drawing)
                failures, checked = check.check(tree.root)
                self.assertEqual([str(picture) for picture in checked], [CARD])
                if wrong is None:
                    self.assertEqual(failures, [])
                else:
                    self.assertEqual(len(failures), 1, failures)
                    self.assertTrue(failures[0].startswith(f"README.md:3: {CARD} {wrong}"), failures[0])

    def test_a_picture_that_shows_no_known_window_fails(self):
        tree = Tree(self)
        tree.write("docs/notes.md", "![Somewhere](screenshots/somewhere.png)\n![An icon](../resources/icon.png)\n")
        tree.picture("docs/screenshots/somewhere.png", *SHOWS)
        tree.picture("resources/icon.png", *SHOWS)
        failures, _ = check.check(tree.root)
        self.assertEqual(len(failures), 2, failures)
        self.assertTrue(all("shows no window that tools/pictures/pictures.py knows" in f for f in failures), failures)

    def test_the_command_fails_on_the_one_colour_card_and_passes_once_it_shows_something(self):
        tree = Tree(self)
        tree.write("README.md", "![The card](docs/screenshots/notification.png)\n")
        tree.picture(CARD, "one colour")
        command = [sys.executable, str(HERE / "check.py"), "--root", str(tree.root)]
        failed = subprocess.run(command, capture_output=True, text=True)
        self.assertEqual(failed.returncode, 1, failed.stdout + failed.stderr)
        self.assertIn(f"README.md:1: {CARD} is of one colour", failed.stdout)
        tree.picture(CARD, *SHOWS)
        passed = subprocess.run(command, capture_output=True, text=True)
        self.assertEqual(passed.returncode, 0, passed.stdout + passed.stderr)


if __name__ == "__main__":
    unittest.main()
