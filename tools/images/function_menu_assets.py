#!/usr/bin/env python3
"""Draws the pictures of the conversation list's "+" menu into resources/images, at scale 2:
icon_发起聊天 (the start-a-chat item: a white speech bubble on a blue disc), msg_telmeet (the
phone-conference item: a white handset on a coral disc) and msg_add_cancel (the close mark,
a dark cross). The items are 80 points square, the mark 13.5 points.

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
WHITE = (255, 255, 255)
CHAT_BLUE = (0x5C, 0x9A, 0xFE)  # the standard skin's "cor18", the item's title colour
CORAL = (255, 122, 115)  # the conference item's title colour
MARK = (90, 90, 90)


def disc_with(size, fill, glyph):
    """A filled disc with a soft darker rim; `glyph(x, y)` in units of the radius from the
    centre says where the white sign is."""
    c = size / 2
    r = c - 0.5 * S
    rim = tuple(round(v * 0.9) for v in fill)

    def shade(x, y):
        d = math.hypot(x - c, y - c)
        if d > r:
            return None
        if glyph((x - c) / r, (y - c) / r):
            return WHITE + (255,)
        return (rim if d > r - 1.5 * S else fill) + (255,)
    return shade


def bubble(u, v):
    """A speech bubble: an ellipse with a tail at its lower left, three dots cut out."""
    in_body = (u / 0.5) ** 2 + ((v + 0.06) / 0.36) ** 2 <= 1
    in_tail = inside_polygon(u, v, [(-0.30, 0.16), (-0.38, 0.46), (-0.05, 0.26)])
    if not (in_body or in_tail):
        return False
    for dx in (-0.22, 0.0, 0.22):
        if math.hypot(u - dx, v + 0.06) <= 0.065:
            return False
    return True


def handset(u, v):
    """A handset turned a little to the left: an arched grip (a thick arc over a point below
    the middle) with a broad ear piece and mouth piece hanging from its ends."""
    turn = math.radians(-30)
    u, v = (u * math.cos(turn) - v * math.sin(turn), u * math.sin(turn) + v * math.cos(turn))
    cx, cy, radius = 0.0, 0.40, 0.60
    d = math.hypot(u - cx, v - cy)
    angle = math.degrees(math.atan2(v - cy, u - cx))
    if abs(d - radius) <= 0.09 and -132 <= angle <= -48:
        return True
    for side in (-1, 1):
        a = math.radians(-90 + side * 42)
        ex, ey = cx + radius * math.cos(a), cy + radius * math.sin(a)
        # Each piece is a short wide bar across the grip's end, a little lower.
        foot = (ex + side * 0.06, ey + 0.20)
        if near_segment(u, v, (ex + side * 0.03, ey + 0.04), foot, 0.40):
            return True
    return False


def cross(size):
    a, b = 1.5 * S, size - 1.5 * S

    def shade(x, y):
        if near_segment(x, y, (a, a), (b, b), 1.6 * S) or near_segment(x, y, (a, b), (b, a), 1.6 * S):
            return MARK + (255,)
        return None
    return shade


def main():
    item = 80 * S
    render(OUT + "icon_发起聊天@2x.png", item, item, disc_with(item, CHAT_BLUE, bubble))
    render(OUT + "msg_telmeet@2x.png", item, item, disc_with(item, CORAL, handset))
    mark = 27  # 13.5 points
    render(OUT + "msg_add_cancel@2x.png", mark, mark, cross(mark))


if __name__ == "__main__":
    main()
