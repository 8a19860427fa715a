#!/usr/bin/env python3
"""Draws the pictures of the older contacts screens into resources/images, at scale 2:
nav_bar_logo (the drawer button: three white bars for the blue navigation bar), contact_add (a person with a plus), music_icon
(a department: three linked boxes on a blue tile) and searchbar_bg (the search bar's grey band).

Shares the sampling and PNG writer of face_assets.py (standard library only).
Run from the repository root to regenerate the pictures.
"""
import math
import os
import sys

sys.dont_write_bytecode = True  # no cache folder beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from face_assets import OUT, near_segment, render  # noqa: E402

BLUE = (58, 150, 236)
WHITE = (255, 255, 255)


def menu_bars(size):
    def shade(x, y):
        t = size * 0.09
        for row in (0.3, 0.5, 0.7):
            if near_segment(x, y, (size * 0.22, size * row), (size * 0.78, size * row), t / 2):
                return WHITE + (255,)
        return None
    return shade


def person_plus(size):
    def shade(x, y):
        u, v = x / size, y / size
        head = math.hypot(u - 0.38, v - 0.33) <= 0.14
        body = v >= 0.55 and v <= 0.8 and math.hypot((u - 0.38) / 0.26, (v - 0.8) / 0.28) <= 1
        plus = near_segment(u, v, (0.72, 0.5), (0.92, 0.5), 0.035) or \
            near_segment(u, v, (0.82, 0.4), (0.82, 0.6), 0.035)
        return BLUE + (255,) if head or body or plus else None
    return shade


def department_tile(size):
    r = size * 0.5

    def shade(x, y):
        if math.hypot(x - r, y - r) > r:
            return None
        u, v = x / size, y / size
        top = 0.4 <= u <= 0.6 and 0.24 <= v <= 0.4
        left = 0.22 <= u <= 0.42 and 0.6 <= v <= 0.76
        right = 0.58 <= u <= 0.78 and 0.6 <= v <= 0.76
        stem = near_segment(u, v, (0.5, 0.4), (0.5, 0.5), 0.02)
        bar = near_segment(u, v, (0.32, 0.5), (0.68, 0.5), 0.02)
        legs = near_segment(u, v, (0.32, 0.5), (0.32, 0.6), 0.02) or \
            near_segment(u, v, (0.68, 0.5), (0.68, 0.6), 0.02)
        if top or left or right or stem or bar or legs:
            return WHITE + (255,)
        return BLUE + (255,)
    return shade


def grey_band(width, height):
    def shade(x, y):
        if y < 1 or y > height - 1:
            return (188, 188, 194, 255)
        return (201, 201, 206, 255)
    return shade


def main():
    render(OUT + "nav_bar_logo@2x.png", 44, 44, menu_bars(44))
    render(OUT + "contact_add@2x.png", 44, 44, person_plus(44))
    render(OUT + "music_icon@2x.png", 70, 70, department_tile(70))
    render(OUT + "searchbar_bg@2x.png", 20, 88, grey_band(20, 88))
    return 0


if __name__ == "__main__":
    sys.exit(main())
