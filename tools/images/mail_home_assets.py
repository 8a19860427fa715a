#!/usr/bin/env python3
"""Draws the mail tab's account pictures into resources/images, at scale 2: the five provider
logos of the provider list, 119 x 39 points (ravo, pelmo, QQ, sina and othermail: a coloured
mark and the name in plain strokes, IMAP for any other server), people_select (the settings' check mark, 19 x 19: a blue
disc with a white tick) and nav-bar_more (the home's white list button, 20 x 20).

Shares the sampling and PNG writer of face_assets.py (standard library only).
Run from the repository root to regenerate the pictures.
"""
import math
import os
import sys

sys.dont_write_bytecode = True  # no cache folder beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from face_assets import OUT, near_segment, render  # noqa: E402

S = 2  # pixels per point
BLUE = (59, 160, 237)
WHITE = (255, 255, 255)

# Capital letters as strokes in a box 0..1 wide and 0..1 high (y down); curves as polylines.


def arc(cx, cy, rx, ry, start, end, steps=10):
    pts = []
    for i in range(steps + 1):
        a = math.radians(start + (end - start) * i / steps)
        pts.append((cx + rx * math.cos(a), cy + ry * math.sin(a)))
    return pts


LETTERS = {
    "A": [[(0, 1), (0.5, 0), (1, 1)], [(0.22, 0.6), (0.78, 0.6)]],
    "V": [[(0, 0), (0.5, 1), (1, 0)]],
    "O": [arc(0.5, 0.5, 0.5, 0.5, 0, 360, 24)],
    "Q": [arc(0.5, 0.5, 0.5, 0.5, 0, 360, 24), [(0.6, 0.7), (1, 1.05)]],
    "R": [[(0, 1), (0, 0), (0.6, 0)] + arc(0.6, 0.27, 0.35, 0.27, -90, 90, 8) + [(0, 0.54)],
          [(0.45, 0.54), (0.95, 1)]],
    "P": [[(0, 1), (0, 0), (0.6, 0)] + arc(0.6, 0.27, 0.35, 0.27, -90, 90, 8) + [(0, 0.54)]],
    "E": [[(0.9, 0), (0, 0), (0, 1), (0.9, 1)], [(0, 0.5), (0.75, 0.5)]],
    "L": [[(0, 0), (0, 1), (0.85, 1)]],
    "M": [[(0, 1), (0, 0), (0.5, 0.6), (1, 0), (1, 1)]],
    "S": [arc(0.5, 0.25, 0.45, 0.25, -20, -270, 10) + arc(0.5, 0.75, 0.45, 0.25, -90, 160, 10)],
    "I": [[(0.5, 0), (0.5, 1)]],
    "N": [[(0, 1), (0, 0), (1, 1), (1, 0)]],
    "T": [[(0, 0), (1, 0)], [(0.5, 0), (0.5, 1)]],
    "H": [[(0, 0), (0, 1)], [(1, 0), (1, 1)], [(0, 0.5), (1, 0.5)]],
}
WIDTHS = {"I": 0.2}


def text_strokes(text, left, top, height, gap):
    """Segments of `text` set from (left, top), letters `height` high; the end x too."""
    segments = []
    x = left
    for ch in text:
        if ch == " ":
            x += height * 0.5
            continue
        w = WIDTHS.get(ch, 0.72) * height
        for line in LETTERS[ch]:
            pts = [(x + px * w if ch != "I" else x + w / 2, top + py * height) for px, py in line]
            segments.extend((a, b) for a, b in zip(pts, pts[1:]) if math.dist(a, b) > 1e-6)
        x += w + gap
    return segments, x


def logo(mark, colour, name):
    """A 119 x 39 logo: `mark` drawn in a 27-point square on the left, `name` beside it."""
    width, height = 119 * S, 39 * S
    letter = 13 * S
    strokes, end = text_strokes(name, 0, 0, letter, 3 * S)
    text_width = end - 3 * S
    mark_size = 27 * S
    total = mark_size + 8 * S + text_width
    left = (width - total) / 2
    mark_top = (height - mark_size) / 2
    text_left = left + mark_size + 8 * S
    text_top = (height - letter) / 2
    shifted = [((a[0] + text_left, a[1] + text_top), (b[0] + text_left, b[1] + text_top))
               for a, b in strokes]
    stroke = 2.2 * S

    def shade(x, y):
        u, v = (x - left) / mark_size, (y - mark_top) / mark_size
        if 0 <= u <= 1 and 0 <= v <= 1:
            c = mark(u, v, colour)
            if c:
                return c
        if not (text_top - stroke <= y <= text_top + letter * 1.1 + stroke):
            return None
        for a, b in shifted:
            if near_segment(x, y, a, b, stroke):
                return colour + (255,)
        return None
    return width, height, shade


def envelope(u, v, colour):
    """A rounded square of `colour` with a white envelope on it."""
    r = 0.2
    cu, cv = min(max(u, r), 1 - r), min(max(v, r), 1 - r)
    if math.hypot(u - cu, v - cv) > r:
        return None
    inside = 0.2 <= u <= 0.8 and 0.3 <= v <= 0.72
    if inside:
        edge = min(u - 0.2, 0.8 - u, v - 0.3, 0.72 - v) < 0.045
        flap = abs(v - (0.3 + 0.7 * (0.5 - abs(u - 0.5)))) < 0.045
        if edge or flap:
            return colour + (255,)
        return WHITE + (255,)
    return colour + (255,)


def disc(u, v, colour):
    """A disc of `colour` with a white eye: the round mark."""
    d = math.hypot(u - 0.5, v - 0.5)
    if d > 0.5:
        return None
    if math.hypot(u - 0.42, v - 0.45) < 0.13:
        return WHITE + (255,)
    return colour + (255,)


def penguin(u, v, colour):
    """An upright oval body of `colour` with a white belly."""
    if ((u - 0.5) / 0.36) ** 2 + ((v - 0.52) / 0.48) ** 2 > 1:
        return None
    if ((u - 0.5) / 0.22) ** 2 + ((v - 0.66) / 0.28) ** 2 <= 1:
        return WHITE + (255,)
    return colour + (255,)


def check_mark():
    size = 19 * S
    tick = [(0.26 * size, 0.52 * size), (0.44 * size, 0.70 * size), (0.76 * size, 0.34 * size)]

    def shade(x, y):
        if math.hypot(x - size / 2, y - size / 2) > size / 2:
            return None
        if near_segment(x, y, tick[0], tick[1], 0.12 * size) or near_segment(
                x, y, tick[1], tick[2], 0.12 * size):
            return WHITE + (255,)
        return BLUE + (255,)
    return size, size, shade


def list_button():
    size = 20 * S

    def shade(x, y):
        for row in (0.25, 0.5, 0.75):
            if near_segment(x, y, (0.15 * size, row * size), (0.85 * size, row * size),
                            0.1 * size):
                return WHITE + (255,)
        return None
    return size, size, shade


def main():
    pictures = {
        "ravo": logo(envelope, (24, 117, 214), "RAVO"),
        "pelmo": logo(disc, (46, 160, 67), "PELMO"),
        "QQ": logo(penguin, (30, 30, 30), "QQ MAIL"),
        "sina": logo(disc, (226, 35, 26), "SINA"),
        "othermail": logo(envelope, (120, 120, 120), "IMAP"),
        "people_select": check_mark(),
        "nav-bar_more": list_button(),
    }
    for name, (width, height, shade) in pictures.items():
        render(OUT + name + "@2x.png", int(width), int(height), shade)
    return 0


if __name__ == "__main__":
    sys.exit(main())
