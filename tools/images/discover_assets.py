#!/usr/bin/env python3
"""Draws the discover page's pictures into resources/images, at scale 2: the banner's
placeholder "banner" (a soft blue band with three light hills) and the app tiles' local icons
named by app id: "yupan" (a cloud), "shenpi" (a form with a tick), "qiandao" (a map pin) and
"gonggao" (a notice board), each a rounded tile.

Uses the PNG writer of face_assets.py and the rounded-rectangle test of chat_assets.py
(standard library only). Run from the repository root to regenerate the pictures.
"""
import math
import os
import sys

sys.dont_write_bytecode = True  # no cache folder beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chat_assets import in_rounded  # noqa: E402
from face_assets import OUT, inside_polygon, render  # noqa: E402

S = 2
WHITE = (255, 255, 255, 255)


def banner(w, h):
    def shade(x, y):
        t = y / h
        base = (int(110 + 60 * t), int(170 + 40 * t), 240, 255)
        for cx, r in ((w * 0.2, h * 0.55), (w * 0.55, h * 0.7), (w * 0.88, h * 0.5)):
            if math.hypot(x - cx, y - h * 1.15) <= r * 1.1:
                return (235, 244, 255, 255)
        if math.hypot(x - w * 0.82, y - h * 0.28) <= h * 0.12:
            return (255, 236, 150, 255)
        return base
    return shade


def tile(w, h, colour, glyph):
    side = h * 0.92
    left = (w - side) / 2
    top = (h - side) / 2

    def shade(x, y):
        if not in_rounded(x, y, left, top, left + side, top + side, side * 0.22):
            return None
        if glyph(x - left, y - top, side):
            return WHITE
        return colour + (255,)
    return shade


def cloud(x, y, s):
    parts = ((0.38, 0.52, 0.16), (0.56, 0.46, 0.2), (0.7, 0.56, 0.13))
    if any(math.hypot(x - s * cx, y - s * cy) <= s * r for cx, cy, r in parts):
        return True
    return s * 0.26 <= x <= s * 0.78 and s * 0.52 <= y <= s * 0.69


def form_with_tick(x, y, s):
    sheet = s * 0.26 <= x <= s * 0.74 and s * 0.2 <= y <= s * 0.8
    inner = s * 0.31 <= x <= s * 0.69 and s * 0.25 <= y <= s * 0.75
    tick = (abs((y - s * 0.55) - (x - s * 0.36)) <= s * 0.035 and s * 0.36 <= x <= s * 0.46) or \
        (abs((y - s * 0.65) + (x - s * 0.46) * 1.3) <= s * 0.04 and s * 0.46 <= x <= s * 0.64)
    return (sheet and not inner) or tick or \
        (inner and s * 0.36 <= x <= s * 0.62 and abs(y - s * 0.34) <= s * 0.02)


def pin(x, y, s):
    head = math.hypot(x - s * 0.5, y - s * 0.42) <= s * 0.2
    hole = math.hypot(x - s * 0.5, y - s * 0.42) <= s * 0.08
    point = inside_polygon(x, y, [(s * 0.33, s * 0.5), (s * 0.67, s * 0.5), (s * 0.5, s * 0.82)])
    return (head or point) and not hole


def board(x, y, s):
    frame = s * 0.22 <= x <= s * 0.78 and s * 0.24 <= y <= s * 0.7
    inner = s * 0.27 <= x <= s * 0.73 and s * 0.29 <= y <= s * 0.65
    legs = abs(x - s * 0.36) <= s * 0.03 or abs(x - s * 0.64) <= s * 0.03
    lines = s * 0.33 <= x <= s * 0.67 and any(abs(y - s * ly) <= s * 0.02 for ly in (0.4, 0.5))
    return (frame and not inner) or (legs and s * 0.7 <= y <= s * 0.82) or lines


def main():
    render(OUT + "banner@2x.png", 375 * S, 112 * S, banner(375 * S, 112 * S))
    w, h = 53 * S, 37 * S
    for name, colour, glyph in (("yupan", (58, 150, 236), cloud),
                                ("shenpi", (255, 140, 60), form_with_tick),
                                ("qiandao", (60, 190, 120), pin),
                                ("gonggao", (240, 90, 90), board)):
        render(OUT + name + "@2x.png", w, h, tile(w, h, colour, glyph))
    return 0


if __name__ == "__main__":
    sys.exit(main())
