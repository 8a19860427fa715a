#!/usr/bin/env python3
"""Draws the composer's pictures into resources/images, at scale 2: mail_icon_add (a recipient
row's add button, 22 x 22 points: a blue ring with a plus) and mail_icon_click-add (the same
pressed: a filled blue disc with a white plus).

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
SIZE = 22
BLUE = (59, 160, 237)
WHITE = (255, 255, 255)


def add_icon(pressed):
    c = SIZE * S / 2
    radius = 10 * S
    ring = 1.2 * S
    arm = 5 * S
    stroke = 1.6 * S

    def shade(x, y):
        d = math.hypot(x - c, y - c)
        on_plus = (near_segment(x, y, (c - arm, c), (c + arm, c), stroke)
                   or near_segment(x, y, (c, c - arm), (c, c + arm), stroke))
        if pressed:
            if d > radius:
                return None
            return WHITE + (255,) if on_plus else BLUE + (255,)
        if on_plus or abs(d - (radius - ring / 2)) <= ring / 2:
            return BLUE + (255,)
        return None

    return shade


def main():
    for name, pressed in (("mail_icon_add", False), ("mail_icon_click-add", True)):
        render(OUT + name + "@2x.png", SIZE * S, SIZE * S, add_icon(pressed))


if __name__ == "__main__":
    main()
