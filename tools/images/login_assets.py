#!/usr/bin/env python3
"""Draws the pictures of the login screens into resources/images, at scale 2: icon_error (the
code screen's wrong-code mark), bg_ellipse (the white oval behind the first-use bubble's
"使用短信验证码登录") and "dotted line" (the bubble's dashed arrow from the oval towards its
button).

Shares the sampling and PNG writer of face_assets.py (standard library only).
Run from the repository root to regenerate the pictures.
"""
import math
import os
import sys

sys.dont_write_bytecode = True  # no cache folder beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from face_assets import OUT, near_segment, render  # noqa: E402

ERROR_RED = (240, 80, 70)
WHITE = (255, 255, 255)


def error_icon(size):
    """A red disc with a white exclamation mark."""
    r = size / 2 - 0.5
    c = size / 2

    def shade(x, y):
        if math.hypot(x - c, y - c) > r:
            return None
        bar = abs(x - c) <= size * 0.08
        if bar and size * 0.2 <= y <= size * 0.6:
            return WHITE + (255,)
        if math.hypot(x - c, y - size * 0.76) <= size * 0.09:
            return WHITE + (255,)
        return ERROR_RED + (255,)
    return shade


def ellipse(width, height, ring):
    """A white oval with a soft edge, ring pixels of brighter rim."""
    a = width / 2 - 1
    b = height / 2 - 1
    cx, cy = width / 2, height / 2

    def shade(x, y):
        d = ((x - cx) / a) ** 2 + ((y - cy) / b) ** 2
        if d > 1:
            return None
        if d > (1 - ring / min(a, b)) ** 2:
            return WHITE + (255,)
        return WHITE + (235,)
    return shade


def dotted_line(width, height, stroke):
    """Dashes along a gentle curve from the top left down to the bottom right."""
    points = []
    steps = 60
    for i in range(steps + 1):
        t = i / steps
        # A quadratic curve: out to the right, then down.
        x = (1 - t) ** 2 * 4 + 2 * (1 - t) * t * (width * 0.55) + t * t * (width - 4)
        y = (1 - t) ** 2 * 4 + 2 * (1 - t) * t * (height * 0.05) + t * t * (height - 10)
        points.append((x, y))
    segments = [(points[i], points[i + 1]) for i in range(steps) if (i // 3) % 2 == 0]

    def shade(x, y):
        for a, b in segments:
            if near_segment(x, y, a, b, stroke):
                return WHITE + (255,)
        return None
    return shade


def main():
    render(OUT + "icon_error@2x.png", 24, 24, error_icon(24))
    render(OUT + "bg_ellipse@2x.png", 238, 106, ellipse(238, 106, 3))
    render(OUT + "dotted line@2x.png", 160, 90, dotted_line(160, 90, 2.2))
    return 0


if __name__ == "__main__":
    sys.exit(main())
