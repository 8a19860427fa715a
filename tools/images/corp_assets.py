#!/usr/bin/env python3
"""Draws the pictures of the corp membership screens into resources/images, at scale 2:
weixuan and weixuanzhong (an empty selection ring, the second a little lighter for rows that
can be chosen again), icon_chose (a chosen ring: blue disc with a white tick), icon_download
(a blue arrow down into a tray) and edit_icon (a grey pencil over a short line).

Shares the sampling and PNG writer of face_assets.py (standard library only).
Run from the repository root to regenerate the pictures.
"""
import math
import os
import sys

sys.dont_write_bytecode = True  # no cache folder beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from face_assets import OUT, inside_polygon, near_segment, render  # noqa: E402

BLUE = (58, 150, 236)
GREY = (180, 182, 186)
LIGHT_GREY = (205, 207, 211)
DARK_GREY = (130, 134, 140)
WHITE = (255, 255, 255)


def ring(size, colour):
    """An empty circle with a 1.5-point outline, as wide as the picture."""
    c = size / 2

    def shade(x, y):
        d = math.hypot(x - c, y - c)
        return colour + (255,) if c - 3.5 <= d <= c - 0.5 else None
    return shade


def ticked_disc(size, colour):
    c = size / 2

    def shade(x, y):
        if math.hypot(x - c, y - c) > c - 0.5:
            return None
        a, b, e = (size * 0.27, size * 0.52), (size * 0.44, size * 0.68), (size * 0.74, size * 0.34)
        if near_segment(x, y, a, b, size * 0.05) or near_segment(x, y, b, e, size * 0.05):
            return WHITE + (255,)
        return colour + (255,)
    return shade


def download(size, colour):
    """An arrow pointing down into an open tray."""
    s = size / 50

    def shade(x, y):
        shaft = near_segment(x, y, (25 * s, 7 * s), (25 * s, 30 * s), 2.2 * s)
        head = near_segment(x, y, (15 * s, 21 * s), (25 * s, 31 * s), 2.2 * s) or \
            near_segment(x, y, (35 * s, 21 * s), (25 * s, 31 * s), 2.2 * s)
        tray = near_segment(x, y, (8 * s, 30 * s), (8 * s, 42 * s), 2.2 * s) or \
            near_segment(x, y, (8 * s, 42 * s), (42 * s, 42 * s), 2.2 * s) or \
            near_segment(x, y, (42 * s, 42 * s), (42 * s, 30 * s), 2.2 * s)
        return colour + (255,) if shaft or head or tray else None
    return shade


def pencil(size, colour):
    """A pencil leaning right, its point at the lower left, over a short base line."""
    s = size / 44
    body = [(14 * s, 26 * s), (29 * s, 11 * s), (34 * s, 16 * s), (19 * s, 31 * s)]
    point = [(14 * s, 26 * s), (19 * s, 31 * s), (11 * s, 34 * s)]

    def shade(x, y):
        if inside_polygon(x, y, body) or inside_polygon(x, y, point):
            return colour + (255,)
        if near_segment(x, y, (11 * s, 38 * s), (34 * s, 38 * s), 1.2 * s):
            return colour + (255,)
        return None
    return shade


def main():
    render(OUT + "weixuan@2x.png", 40, 40, ring(40, GREY))
    render(OUT + "weixuanzhong@2x.png", 40, 40, ring(40, LIGHT_GREY))
    render(OUT + "icon_chose@2x.png", 40, 40, ticked_disc(40, BLUE))
    render(OUT + "icon_download@2x.png", 50, 50, download(50, BLUE))
    render(OUT + "edit_icon@2x.png", 44, 44, pencil(44, DARK_GREY))
    return 0


if __name__ == "__main__":
    sys.exit(main())
