#!/usr/bin/env python3
"""Draws the urgent-letter bubble frames into resources/images, at scale 2: msg_jmx_left (a
received letter) and msg_jmx_right (an own letter).

A letter's frame is a light card with a yellow band on top, where the bubble's content starts
below 26 points; the tail points at the avatar. The app stretches the left frame with caps
left 80 / top 26 and the right one with caps left 10 / top 26 (11 for the voice bubble): the
column and row at those caps lie on the flat part of the body, under the band, which these
sizes keep (left body from 22 to 100 points, right body from 0 to 44).

Shares the sampling and PNG writer of face_assets.py (standard library only).
Run from the repository root to regenerate the pictures.
"""
import math
import os
import sys

sys.dont_write_bytecode = True  # no cache folder beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from face_assets import OUT, inside_polygon, render  # noqa: E402

S = 2  # pixels per point
YELLOW = (255, 228, 40)
ORANGE = (230, 103, 0)
LEFT_BODY = (255, 255, 255)
RIGHT_BODY = (255, 250, 228)
BORDER = (236, 200, 60)


def in_rounded(x, y, left, top, right, bottom, radius):
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return math.hypot(x - cx, y - cy) <= radius


def letter(w, h, own, body_colour):
    """Body with the band; the tail, 6 points wide, sits 14 to 24 points down beside the avatar.

    The frame starts 18 points off the avatar's edge, so the picture keeps a clear margin of 16
    points on that side (as the text bubbles do).
    """
    tail, margin, radius, band = 6 * S, 16 * S, 6 * S, 22 * S
    left, right = (0, w - tail - margin) if own else (tail + margin, w)
    tip_x = w - margin if own else margin
    base_x = right if own else left
    tail_poly = [(base_x, 10 * S), (tip_x, 13 * S), (base_x, 20 * S)]
    # Three small orange stripes in the band, near the right end: a feather's barbs. They lie
    # right of both stretch caps, so the stretched middle is plain yellow.
    mark_x = right - 22 * S

    def body(x, y, inset):
        return (in_rounded(x, y, left + inset, inset, right - inset, h - inset, radius - inset)
                or inside_polygon(x + (inset if own else -inset), y, tail_poly))

    def shade(x, y):
        if not body(x, y, 0):
            return None
        if not body(x, y, 1.0 * S):
            return BORDER + (255,)
        if y <= band:
            for i in range(3):
                bx = mark_x + i * 4 * S
                if bx <= x <= bx + 2 * S and 7 * S + i * S <= y <= 15 * S:
                    return ORANGE + (255,)
            return YELLOW + (255,)
        return body_colour + (255,)
    return shade


def main():
    render(OUT + "msg_jmx_left@2x.png", 104 * S, 60 * S, letter(104 * S, 60 * S, False, LEFT_BODY))
    render(OUT + "msg_jmx_right@2x.png", 66 * S, 60 * S, letter(66 * S, 60 * S, True, RIGHT_BODY))
    return 0


if __name__ == "__main__":
    sys.exit(main())
