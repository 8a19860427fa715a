#!/usr/bin/env python3
"""Draws the pictures of the phone-conference screens into resources/images, at scale 2:
icon_act and icon_book (the list's instant and booking buttons, 25 points: a handset and a
calendar on blue discs), conference_add (the add tile, a grey ring with a plus, 38.4 points),
shanjian (a tile's delete mark, a red disc with a white bar, 13 points), callmeet_bg (the
running and call-in screens' dark blue backdrop, 375 by 667 points), link_fail (the network
banner's broken link, 16 by 15.5 points), jiantou (a settings row's grey chevron, 10 by 15),
jiahao and jianhao (the date picker's plus and minus strips, 60 by 20) and xuanzhong (a ticked
box, 10 points; the empty box weixuanzhong exists already).

Shares the sampling and PNG writer of face_assets.py (standard library only).
Run from the repository root to regenerate the pictures.
"""
import math
import os
import sys

sys.dont_write_bytecode = True  # no cache folder beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from face_assets import OUT, near_segment, render, write_png  # noqa: E402
from function_menu_assets import handset  # noqa: E402

S = 2  # pixels per point
WHITE = (255, 255, 255)
BLUE = (0x5C, 0x9A, 0xFE)
GREY = (170, 170, 170)
RED = (235, 80, 70)


def disc(size, fill, glyph):
    c = size / 2
    r = c - 0.5 * S

    def shade(x, y):
        if math.hypot(x - c, y - c) > r:
            return None
        if glyph((x - c) / r, (y - c) / r):
            return WHITE + (255,)
        return fill + (255,)
    return shade


def calendar(u, v):
    """A calendar sheet: an outlined box with a bar across its top and two rings above."""
    if abs(u) <= 0.48 and -0.36 <= v <= 0.50:
        inner = abs(u) <= 0.38 and -0.14 <= v <= 0.40
        if not inner:
            return True
        # Two rows of day marks.
        for cy in (0.02, 0.24):
            for cx in (-0.22, 0.0, 0.22):
                if abs(u - cx) <= 0.07 and abs(v - cy) <= 0.06:
                    return True
        return False
    for cx in (-0.24, 0.24):
        if abs(u - cx) <= 0.06 and -0.52 <= v <= -0.30:
            return True
    return False


def ring_plus(size):
    c = size / 2
    r = c - 1.0 * S

    def shade(x, y):
        d = math.hypot(x - c, y - c)
        if abs(d - r) <= 0.75 * S:
            return GREY + (255,)
        arm = 0.42 * r
        if (abs(x - c) <= 0.75 * S and abs(y - c) <= arm) or (
                abs(y - c) <= 0.75 * S and abs(x - c) <= arm):
            return GREY + (255,)
        return None
    return shade


def delete_mark(size):
    c = size / 2

    def shade(x, y):
        if math.hypot(x - c, y - c) > c - 0.3 * S:
            return None
        if abs(y - c) <= 0.7 * S and abs(x - c) <= 0.28 * size:
            return WHITE + (255,)
        return RED + (255,)
    return shade


def broken_link(w, h):
    """Two chain links pulled apart, with a short crack between them, in white."""
    def shade(x, y):
        u, v = x / S, y / S
        for (ax, ay, bx, by) in ((1.5, 13.0, 6.0, 8.5), (10.0, 7.0, 14.5, 2.5)):
            if near_segment(u, v, (ax, ay), (bx, by), 3.2) and not near_segment(
                    u, v, (ax, ay), (bx, by), 1.4):
                return WHITE + (255,)
        if near_segment(u, v, (7.2, 9.8), (8.8, 5.8), 0.9):
            return (255, 210, 80, 255)
        return None
    return shade


def chevron(w, h):
    def shade(x, y):
        u, v = x / S, y / S
        if near_segment(u, v, (2.5, 2.0), (7.5, 7.5), 1.4) or near_segment(
                u, v, (7.5, 7.5), (2.5, 13.0), 1.4):
            return GREY + (255,)
        return None
    return shade


def strip(w, h, plus):
    def shade(x, y):
        u, v = x / S, y / S
        cx, cy = 30, 10
        if abs(v - cy) <= 0.8 and abs(u - cx) <= 5:
            return (110, 110, 110, 255)
        if plus and abs(u - cx) <= 0.8 and abs(v - cy) <= 5:
            return (110, 110, 110, 255)
        return None
    return shade


def ticked(size):
    def shade(x, y):
        u, v = x / S, y / S
        if 0.2 <= u <= 9.8 and 0.2 <= v <= 9.8:
            if near_segment(u, v, (2.2, 5.2), (4.2, 7.4), 0.9) or near_segment(
                    u, v, (4.2, 7.4), (8.0, 2.6), 0.9):
                return WHITE + (255,)
            return BLUE + (255,)
        return None
    return shade


def backdrop(path, w, h):
    """A vertical gradient from deep navy to a lighter blue, with a faint glow at the top."""
    rows = []
    for py in range(h):
        t = py / (h - 1)
        row = []
        for px in range(w):
            glow = max(0.0, 1 - math.hypot(px - w / 2, py - h * 0.18) / (w * 0.8))
            r = round(18 + 22 * t + 30 * glow)
            g = round(32 + 40 * t + 40 * glow)
            b = round(66 + 60 * t + 50 * glow)
            row += [min(r, 255), min(g, 255), min(b, 255), 255]
        rows.append(row)
    write_png(path, w, h, rows)


def main():
    icon = 25 * S
    render(OUT + "icon_act@2x.png", icon, icon, disc(icon, BLUE, handset))
    render(OUT + "icon_book@2x.png", icon, icon, disc(icon, (0x4C, 0xC2, 0x8A), calendar))
    add = round(38.4 * S)
    render(OUT + "conference_add@2x.png", add, add, ring_plus(add))
    render(OUT + "shanjian@2x.png", 13 * S, 13 * S, delete_mark(13 * S))
    render(OUT + "link_fail@2x.png", 16 * S, 31, broken_link(16 * S, 31))
    render(OUT + "jiantou@2x.png", 10 * S, 15 * S, chevron(10 * S, 15 * S))
    render(OUT + "jiahao@2x.png", 60 * S, 20 * S, strip(60 * S, 20 * S, True))
    render(OUT + "jianhao@2x.png", 60 * S, 20 * S, strip(60 * S, 20 * S, False))
    render(OUT + "xuanzhong@2x.png", 10 * S, 10 * S, ticked(10 * S))
    backdrop(OUT + "callmeet_bg@2x.png", 375 * S, 667 * S)


if __name__ == "__main__":
    main()
