#!/usr/bin/env python3
"""Draws the avatars of the conversation list's rows into resources/images, at scale 2, each
40 x 40 points (the row's avatar): head_default (a group whose members are not known yet: two
grey heads on a pale disc), system_msg (the system-message conversation: a bell on a blue
disc) and msg_email (the mail conversation: an envelope on an orange disc). The row clips them
to a circle; the discs are drawn round anyway so they also read well unclipped.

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
SIDE = 40 * S
WHITE = (255, 255, 255)
PALE = (214, 222, 232)
HEAD_GREY = (150, 162, 178)
HEAD_DARK = (122, 134, 152)
BLUE = (66, 139, 222)
ORANGE = (240, 150, 50)


def disc(x, y, colour):
    c = SIDE / 2
    return colour + (255,) if math.hypot(x - c, y - c) <= c else None


def person(x, y, cx, top, scale):
    """A head and shoulders whose head's centre is at (cx, top + head radius)."""
    r = 6.5 * S * scale
    hy = top + r
    if math.hypot(x - cx, y - hy) <= r:
        return True
    # Shoulders: the top half of an ellipse under the head.
    sy = hy + r + 10 * S * scale
    rx, ry = 11 * S * scale, 9 * S * scale
    return y <= sy and ((x - cx) / rx) ** 2 + ((y - sy) / ry) ** 2 <= 1


def head_default(x, y):
    base = disc(x, y, PALE)
    if base is None:
        return None
    if person(x, y, SIDE * 0.62, 10 * S, 0.85):
        # The back figure, with a pale gap where the front one overlaps it.
        if person(x + 1.2 * S, y, SIDE * 0.40, 12 * S, 1.0):
            return PALE + (255,)
        return HEAD_DARK + (255,)
    if person(x, y, SIDE * 0.40, 12 * S, 1.0):
        return HEAD_GREY + (255,)
    return base


def system_msg(x, y):
    base = disc(x, y, BLUE)
    if base is None:
        return None
    c = SIDE / 2
    # A bell: a dome over a flared skirt, a clapper below and a knob on top.
    top, rim = 11 * S, 27 * S
    if math.hypot(x - c, y - (top - 1 * S)) <= 1.6 * S:
        return WHITE + (255,)
    if top <= y <= rim:
        t = (y - top) / (rim - top)
        half = 5.5 * S + 4.5 * S * (t ** 2) + 2 * S * math.sqrt(t)
        if abs(x - c) <= half:
            return WHITE + (255,)
    if rim < y <= rim + 1.6 * S and abs(x - c) <= 12 * S:
        return WHITE + (255,)
    if math.hypot(x - c, y - (rim + 3.4 * S)) <= 2.4 * S:
        return WHITE + (255,)
    return base


def msg_email(x, y):
    base = disc(x, y, ORANGE)
    if base is None:
        return None
    left, right, top, bottom = 10 * S, 30 * S, 13 * S, 27 * S
    inside = left <= x <= right and top <= y <= bottom
    if not inside:
        return base
    border = 1.4 * S
    if (x - left < border or right - x < border or y - top < border or bottom - y < border):
        return WHITE + (255,)
    # The flap: two strokes from the top corners meeting below the middle.
    apex = (SIDE / 2, 21 * S)
    if near_segment(x, y, (left, top), apex, 0.75 * S) or near_segment(
            x, y, (right, top), apex, 0.75 * S):
        return WHITE + (255,)
    if inside_polygon(x, y, [(left, top), (right, top), apex]):
        return (252, 226, 196, 255)
    return (255, 244, 230, 255)


def main():
    render(OUT + "head_default@2x.png", SIDE, SIDE, head_default)
    render(OUT + "system_msg@2x.png", SIDE, SIDE, system_msg)
    render(OUT + "msg_email@2x.png", SIDE, SIDE, msg_email)
    return 0


if __name__ == "__main__":
    sys.exit(main())
