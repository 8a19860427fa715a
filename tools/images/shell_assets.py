#!/usr/bin/env python3
"""Draws the pictures of the main tab bar and the navigation bars into resources/images:
icon_home / icon_message / icon_contact / icon_task / icon_mail / icon_discover / icon_more, each as
_nm (grey, not selected) and _pre (the standard skin's blue, selected), 25 x 25 points; and the bar
backgrounds nav_bg_640_128,
nav_bg_750_128 and nav_bg_1242_192 (a blue band 64 points high for the 320, 375 and 414-point
wide screens). All at scale 2.

Shares the sampling and PNG writer of face_assets.py (standard library only).
Run from the repository root to regenerate the pictures.
"""
import math
import os
import sys

sys.dont_write_bytecode = True  # no cache folder beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from face_assets import OUT, inside_polygon, near_segment, render, write_png  # noqa: E402

GREY = (153, 153, 153)
BLUE = (92, 154, 254)  # skin colour "bgcor6" of the standard skin
SIZE = 50


def house(colour):
    s = SIZE
    roof = [(0.08 * s, 0.50 * s), (0.50 * s, 0.12 * s), (0.92 * s, 0.50 * s)]

    def shade(x, y):
        if near_segment(x, y, roof[0], roof[1], s * 0.07) or near_segment(x, y, roof[1], roof[2], s * 0.07):
            return colour + (255,)
        in_body = 0.20 * s <= x <= 0.80 * s and 0.46 * s <= y <= 0.88 * s
        door = 0.42 * s <= x <= 0.58 * s and 0.64 * s <= y <= 0.88 * s
        if in_body and not door:
            return colour + (255,)
        return None
    return shade


def bubble(colour):
    s = SIZE
    cx, cy, a, b = 0.50 * s, 0.44 * s, 0.42 * s, 0.32 * s
    tail = [(0.22 * s, 0.62 * s), (0.40 * s, 0.70 * s), (0.14 * s, 0.88 * s)]

    def shade(x, y):
        d = ((x - cx) / a) ** 2 + ((y - cy) / b) ** 2
        if d <= 1 or inside_polygon(x, y, tail):
            for dot in (0.32, 0.50, 0.68):
                if math.hypot(x - dot * s, y - cy) <= 0.05 * s:
                    return None
            return colour + (255,)
        return None
    return shade


def person(colour):
    s = SIZE

    def shade(x, y):
        if math.hypot(x - 0.50 * s, y - 0.32 * s) <= 0.18 * s:
            return colour + (255,)
        # Shoulders: the top half of an ellipse below the head.
        d = ((x - 0.50 * s) / (0.38 * s)) ** 2 + ((y - 0.92 * s) / (0.36 * s)) ** 2
        if d <= 1 and y <= 0.90 * s:
            return colour + (255,)
        return None
    return shade


def in_rounded_rect(x, y, left, top, right, bottom, radius):
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return math.hypot(x - cx, y - cy) <= radius


def clipboard(colour):
    """A clipboard with a check mark cut out of it, its clip standing apart from the board."""
    s = SIZE
    check = [(0.32 * s, 0.56 * s), (0.45 * s, 0.69 * s), (0.69 * s, 0.43 * s)]

    def shade(x, y):
        if near_segment(x, y, check[0], check[1], 0.10 * s) or near_segment(x, y, check[1], check[2], 0.10 * s):
            return None
        if in_rounded_rect(x, y, 0.35 * s, 0.06 * s, 0.65 * s, 0.24 * s, 0.05 * s):
            return colour + (255,)
        if in_rounded_rect(x, y, 0.29 * s, 0.00 * s, 0.71 * s, 0.30 * s, 0.09 * s):
            return None
        if in_rounded_rect(x, y, 0.16 * s, 0.14 * s, 0.84 * s, 0.94 * s, 0.09 * s):
            return colour + (255,)
        return None
    return shade


def envelope(colour):
    """An envelope: a rounded outline with the flap's two strokes meeting in the middle."""
    s = SIZE
    left, top, right, bottom = 0.10 * s, 0.22 * s, 0.90 * s, 0.78 * s
    flap = [(left + 0.04 * s, top + 0.05 * s), (0.50 * s, 0.52 * s),
            (right - 0.04 * s, top + 0.05 * s)]

    def shade(x, y):
        if not in_rounded_rect(x, y, left, top, right, bottom, 0.07 * s):
            return None
        if not in_rounded_rect(x, y, left + 0.08 * s, top + 0.08 * s, right - 0.08 * s,
                               bottom - 0.08 * s, 0.02 * s):
            return colour + (255,)
        if near_segment(x, y, flap[0], flap[1], 0.08 * s) or near_segment(
                x, y, flap[1], flap[2], 0.08 * s):
            return colour + (255,)
        return None
    return shade


def grid(colour):
    s = SIZE

    def shade(x, y):
        for gx in (0.28, 0.72):
            for gy in (0.28, 0.72):
                if abs(x - gx * s) <= 0.17 * s and abs(y - gy * s) <= 0.17 * s:
                    return colour + (255,)
        return None
    return shade


def compass(colour):
    """A compass: a ring around a needle pointing up and right, with a hole at its pivot."""
    s = SIZE
    needle = [(0.68 * s, 0.32 * s), (0.56 * s, 0.56 * s), (0.32 * s, 0.68 * s), (0.44 * s, 0.44 * s)]

    def shade(x, y):
        r = math.hypot(x - 0.50 * s, y - 0.50 * s)
        if 0.34 * s <= r <= 0.42 * s:
            return colour + (255,)
        if r > 0.05 * s and inside_polygon(x, y, needle):
            return colour + (255,)
        return None
    return shade


def band(path, width, height):
    """The bar picture: the skin blue, a little darker towards the bottom."""
    rows = []
    for y in range(height):
        t = y / max(1, height - 1)
        r, g, b = (round(c * (1 - 0.12 * t)) for c in BLUE)
        rows.append([r, g, b, 255] * width)
    write_png(path, width, height, rows)


def main():
    for name, draw in (("icon_home", house), ("icon_message", bubble), ("icon_contact", person),
                       ("icon_task", clipboard), ("icon_mail", envelope), ("icon_discover", compass),
                       ("icon_more", grid)):
        render(OUT + name + "_nm@2x.png", SIZE, SIZE, draw(GREY))
        render(OUT + name + "_pre@2x.png", SIZE, SIZE, draw(BLUE))
    band(OUT + "nav_bg_640_128@2x.png", 640, 128)
    band(OUT + "nav_bg_750_128@2x.png", 750, 128)
    band(OUT + "nav_bg_1242_192@2x.png", 828, 128)
    return 0


if __name__ == "__main__":
    sys.exit(main())
