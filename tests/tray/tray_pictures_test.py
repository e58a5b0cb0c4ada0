#!/usr/bin/python3
"""The two tray pictures read on light and dark panels alike: laid over white and over black, a
good share of what each picture draws stands out from the panel by a contrast of 3:1 or more
(relative luminance as the web's contrast rules define it).

Usage: tray_pictures_test.py RESOURCE_DIR. Standard library only."""
import struct
import sys
import unittest
import zlib
from pathlib import Path

PICTURES = ["tray_icon_osx.png", "tray_icon_paused_osx.png"]
PANELS = {"white": (255, 255, 255), "black": (0, 0, 0)}
LEAST_CONTRAST = 3.0
# Of the pixels a picture draws (more opaque than not), the part that must stand out: a dark
# outline on a light panel, the light shapes on a dark one.
LEAST_SHARE = 0.25
resource_dir = None


def read_png(path):
    """(width, height, [(r, g, b, a), ...]) of an 8-bit RGBA or RGB PNG without interlacing."""
    data = path.read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path} is not a PNG file")
    at, idat = 8, b""
    while at < len(data):
        (length,) = struct.unpack(">I", data[at : at + 4])
        kind, body = data[at + 4 : at + 8], data[at + 8 : at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise ValueError(f"{path}: only 8-bit RGB(A) PNG without interlacing is read here")
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    channels = 4 if colour == 6 else 3
    stride = width * channels
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                guess = left + up - corner
                nearest = min((abs(guess - left), 0, left), (abs(guess - up), 1, up), (abs(guess - corner), 2, corner))
                line[i] = (line[i] + nearest[2]) & 0xFF
        rows.append(bytes(line))
        previous = line
    pixels = []
    for line in rows:
        for x in range(width):
            p = line[x * channels : (x + 1) * channels]
            pixels.append(tuple(p) if channels == 4 else (*p, 255))
    return width, height, pixels


def luminance(rgb):
    def linear(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4

    r, g, b = (linear(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def share_standing_out(pixels, panel):
    """The part of the drawn pixels that, laid over `panel`, stand out from it by 3:1 or more."""
    drawn = [p for p in pixels if p[3] >= 128]
    if not drawn:
        return 0.0
    over = [tuple(round(c * p[3] / 255 + k * (1 - p[3] / 255)) for c, k in zip(p[:3], panel)) for p in drawn]
    return sum(contrast(colour, panel) >= LEAST_CONTRAST for colour in over) / len(drawn)


class TrayPictures(unittest.TestCase):
    def test_each_picture_stands_out_on_light_and_dark_panels(self):
        for name in PICTURES:
            _, _, pixels = read_png(resource_dir / name)
            for panel_name, panel in PANELS.items():
                with self.subTest(picture=name, panel=panel_name):
                    share = share_standing_out(pixels, panel)
                    self.assertGreaterEqual(share, LEAST_SHARE, f"{name} on {panel_name}: {share:.0%} stands out")

    def test_the_measure_refuses_a_picture_of_one_pale_colour(self):
        # A pale lavender orb: plain on black, close to invisible on white.
        pale = [(221, 214, 254, 255)] * 16 + [(0, 0, 0, 0)] * 16
        self.assertEqual(share_standing_out(pale, PANELS["white"]), 0.0)
        self.assertEqual(share_standing_out(pale, PANELS["black"]), 1.0)

    def test_the_two_states_look_different(self):
        normal = read_png(resource_dir / PICTURES[0])[2]
        paused = read_png(resource_dir / PICTURES[1])[2]
        differing = sum(a != b for a, b in zip(normal, paused))
        self.assertGreater(differing, len(normal) // 10, "the paused picture must not pass for the normal one")


if __name__ == "__main__":
    resource_dir = Path(sys.argv.pop(1))
    unittest.main()
