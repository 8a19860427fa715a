#!/usr/bin/env python3
"""Draws the mailbox list row's marks into resources/images, at scale 2: mail_s_icon_reply
(answered, 12 x 12 points: a blue arrow bending back to the left), mail_s_icon_transmit
(forwarded, 12 x 12: the same arrow bending to the right) and mail_icon_collect (flagged,
22 x 22: an orange flag on a grey pole, in the middle of the square).

Shares the sampling and PNG writer of face_assets.py (standard library only).
Run from the repository root to regenerate the pictures.
"""
import math
import os
import sys

sys.dont_write_bytecode = True  # no cache folder beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from face_assets import OUT, inside_polygon, near_segment, render  # noqa: E402

S = 2  # pixels per point
BLUE = (59, 160, 237)
ORANGE = (255, 153, 0)
POLE_GREY = (150, 150, 150)


def arrow(to_left):
    """A curved arrow in a 12-point square: a quarter arc from the bottom, then the head."""
    def mirror(x):
        return x if to_left else 12 * S - x

    head = [(mirror(1 * S), 5 * S), (mirror(5 * S), 1.5 * S), (mirror(5 * S), 8.5 * S)]

    def shade(x, y):
        if inside_polygon(x, y, head):
            return BLUE + (255,)
        # The shaft: an arc of radius 6 points centred at (5, 11) (mirrored), from the head
        # to the bottom right.
        cx, cy = mirror(5 * S), 11 * S
        r = math.hypot(x - cx, y - cy)
        on_arc = abs(r - 6 * S) <= 0.9 * S and y <= 11 * S
        right_side = x >= cx if to_left else x <= cx
        if on_arc and right_side:
            return BLUE + (255,)
        return None
    return shade


def flag(x, y):
    if near_segment(x, y, (7 * S, 4 * S), (7 * S, 19 * S), 1.4 * S):
        return POLE_GREY + (255,)
    cloth = [(7.5 * S, 4 * S), (17 * S, 7.5 * S), (7.5 * S, 11 * S)]
    if inside_polygon(x, y, cloth):
        return ORANGE + (255,)
    return None


def main():
    render(OUT + "mail_s_icon_reply@2x.png", 12 * S, 12 * S, arrow(True))
    render(OUT + "mail_s_icon_transmit@2x.png", 12 * S, 12 * S, arrow(False))
    render(OUT + "mail_icon_collect@2x.png", 22 * S, 22 * S, flag)
    return 0


if __name__ == "__main__":
    sys.exit(main())
