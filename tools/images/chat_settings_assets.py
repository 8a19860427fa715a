#!/usr/bin/env python3
"""Draws the pictures of the chat settings and the member grid into resources/images, at scale
2: group_add and group_delete (40-point grid items, shown in the round avatar frame: a grey
ring with a plus or a minus) and group_member_delete (the 19-point red badge with a white bar on a member in
edit mode).

Shares the sampling and PNG writer of face_assets.py (standard library only).
Run from the repository root to regenerate the pictures.
"""
import math
import os
import sys

sys.dont_write_bytecode = True  # no cache folder beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from face_assets import OUT, render  # noqa: E402

S = 2  # pixels per point
BORDER = (200, 200, 200)
GLYPH = (170, 170, 170)
RED = (232, 72, 60)
WHITE = (255, 255, 255)


def grid_item(size, with_vertical):
    """A grey ring on white with a plus (or a minus without the vertical bar)."""
    c = size / 2
    r = c - 0.5 * S
    line = 1.0 * S
    half_bar = 0.6 * S
    arm = size * 0.22

    def shade(x, y):
        d = math.hypot(x - c, y - c)
        if d > r:
            return None
        if d > r - line:
            return BORDER + (255,)
        dx, dy = abs(x - c), abs(y - c)
        if dy <= half_bar and dx <= arm:
            return GLYPH + (255,)
        if with_vertical and dx <= half_bar and dy <= arm:
            return GLYPH + (255,)
        return WHITE + (255,)
    return shade


def badge(size):
    c = size / 2
    r = c - 0.5 * S

    def shade(x, y):
        d = math.hypot(x - c, y - c)
        if d > r:
            return None
        if abs(y - c) <= 1.0 * S and abs(x - c) <= r * 0.55:
            return WHITE + (255,)
        return RED + (255,)
    return shade


def main():
    item = 40 * S
    render(OUT + "group_add@2x.png", item, item, grid_item(item, True))
    render(OUT + "group_delete@2x.png", item, item, grid_item(item, False))
    small = 19 * S
    render(OUT + "group_member_delete@2x.png", small, small, badge(small))
    return 0


if __name__ == "__main__":
    sys.exit(main())
