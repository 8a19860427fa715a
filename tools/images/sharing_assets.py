#!/usr/bin/env python3
"""Draws the share pages' channel pictures into resources/images, at scale 2: icon_text (the
SMS channel, a white speech bubble with three dots on green, 43 × 43) and icon_lian (the copy
link channel, two white chain links on blue, 43 × 43). 短信 is the same picture as icon_text,
for the QR download page. The QR pictures themselves are drawn by the app from the download
address, so none is stored.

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
WHITE = (255, 255, 255, 255)
GREEN = (76, 196, 96, 255)
BLUE = (64, 145, 240, 255)


def in_rounded(x, y, left, top, right, bottom, radius):
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return math.hypot(x - cx, y - cy) <= radius


def sms(size):
    def shade(x, y):
        if not in_rounded(x, y, 0, 0, size, size, size * 0.22):
            return None
        bubble = ((x - size * 0.5) / (size * 0.32)) ** 2 + ((y - size * 0.46) / (size * 0.24)) ** 2
        tail = inside_polygon(x, y, [(size * 0.30, size * 0.60), (size * 0.42, size * 0.66),
                                     (size * 0.24, size * 0.78)])
        if bubble <= 1 or tail:
            dots = [(size * (0.36 + 0.14 * i), size * 0.46) for i in range(3)]
            if any(math.hypot(x - dx, y - dy) <= size * 0.04 for dx, dy in dots):
                return GREEN
            return WHITE
        return GREEN
    return shade


def link(size):
    def ring(x, y, cx, cy):
        # A rounded bar tilted 45 degrees, hollow in the middle.
        u = ((x - cx) + (y - cy)) / math.sqrt(2)
        v = ((y - cy) - (x - cx)) / math.sqrt(2)
        outer = in_rounded(u, v, -size * 0.2, -size * 0.09, size * 0.2, size * 0.09, size * 0.09)
        inner = in_rounded(u, v, -size * 0.14, -size * 0.035, size * 0.14, size * 0.035,
                           size * 0.035)
        return outer and not inner

    def shade(x, y):
        if not in_rounded(x, y, 0, 0, size, size, size * 0.22):
            return None
        if ring(x, y, size * 0.42, size * 0.58) or ring(x, y, size * 0.58, size * 0.42):
            return WHITE
        return BLUE
    return shade


def main():
    render(OUT + "icon_text@2x.png", 43 * S, 43 * S, sms(43 * S))
    render(OUT + "短信@2x.png", 43 * S, 43 * S, sms(43 * S))
    render(OUT + "icon_lian@2x.png", 43 * S, 43 * S, link(43 * S))
    return 0


if __name__ == "__main__":
    sys.exit(main())
