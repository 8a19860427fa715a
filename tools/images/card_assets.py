#!/usr/bin/env python3
"""Draws the business-card pictures into resources/images, at scale 2: bcard_placeholder (the
card row's square: a light card with a head and three lines) and bcard_detail_placeholder (the
card page's header: the same card on a wide grey ground).

Shares the sampling and PNG writer of face_assets.py (standard library only).
Run from the repository root to regenerate the pictures.
"""
import math
import os
import sys

sys.dont_write_bytecode = True  # no cache folder beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from face_assets import OUT, render  # noqa: E402

GROUND = (226, 228, 232)
CARD = (250, 250, 251)
INK = (190, 194, 200)


def card(width, height, card_width):
    """A rounded card of 90:54 centred on the ground, a round head on its left and three lines."""
    cw = card_width
    ch = cw * 54 / 90
    left, top = (width - cw) / 2, (height - ch) / 2
    radius = cw * 0.05

    def inside_card(x, y):
        dx = max(left + radius - x, 0, x - (left + cw - radius))
        dy = max(top + radius - y, 0, y - (top + ch - radius))
        return math.hypot(dx, dy) <= radius

    def shade(x, y):
        if not inside_card(x, y):
            return GROUND + (255,)
        u, v = (x - left) / cw, (y - top) / ch
        if math.hypot(u - 0.22, (v - 0.42) * 54 / 90) <= 0.11:
            return INK + (255,)
        if math.hypot(u - 0.22, (v - 0.80) * 54 / 90) <= 0.15 and v <= 0.86:
            return INK + (255,)
        for line_v, line_end in ((0.32, 0.86), (0.50, 0.78), (0.66, 0.70)):
            if abs(v - line_v) <= 0.045 and 0.42 <= u <= line_end:
                return INK + (255,)
        return CARD + (255,)
    return shade


def main():
    render(OUT + "bcard_placeholder@2x.png", 110, 110, card(110, 110, 96))
    render(OUT + "bcard_detail_placeholder@2x.png", 750, 340, card(750, 340, 380))
    return 0


if __name__ == "__main__":
    sys.exit(main())
