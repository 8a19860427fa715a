#!/usr/bin/env python3
"""Draws the pictures of the own-profile screens into resources/images: name_edit_btn (the
pencil beside the name on the account page) and icon_password_visible / _invisible (the
registration password field's show button: an open eye, and the eye struck through), at scale 2.

Shares the sampling and PNG writer of face_assets.py (standard library only).
Run from the repository root to regenerate the pictures.
"""
import math
import os
import sys

sys.dont_write_bytecode = True  # no cache folder beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from face_assets import OUT, inside_polygon, near_segment, render  # noqa: E402

GREY = (153, 153, 153)


def pencil(width, height):
    """A pencil leaning right, its tip at the bottom left, and a base line."""
    s = min(width, height)
    body = [(0.30 * s, 0.86 * s), (0.16 * s, 0.72 * s), (0.70 * s, 0.18 * s), (0.84 * s, 0.32 * s)]
    tip = [(0.16 * s, 0.72 * s), (0.30 * s, 0.86 * s), (0.08 * s, 0.94 * s)]

    def shade(x, y):
        if inside_polygon(x, y, body) or inside_polygon(x, y, tip):
            return GREY + (255,)
        if near_segment(x, y, (0.50 * s, 0.95 * s), (0.98 * width, 0.95 * s), s * 0.07):
            return GREY + (255,)
        return None
    return shade


def eye(width, height, struck):
    """An almond outline with a round pupil; struck adds a slash across it."""
    cx, cy = width / 2, height / 2
    a, b = width / 2 - 2, height / 2 - 2
    stroke = height * 0.11

    def shade(x, y):
        # Two circular arcs meeting at the corners make the almond.
        d = ((x - cx) / a) ** 2 + ((y - cy) / b) ** 2
        on_outline = abs(math.sqrt(d) - 1) * min(a, b) <= stroke / 2
        pupil = math.hypot(x - cx, y - cy) <= b * 0.45
        slash = struck and near_segment(x, y, (width * 0.15, height - 2), (width * 0.85, 2), stroke)
        if on_outline or pupil or slash:
            return GREY + (255,)
        return None
    return shade


def main():
    render(OUT + "name_edit_btn@2x.png", 38, 36, pencil(38, 36))
    render(OUT + "icon_password_visible@2x.png", 40, 26, eye(40, 26, False))
    render(OUT + "icon_password_invisible@2x.png", 40, 26, eye(40, 26, True))
    return 0


if __name__ == "__main__":
    sys.exit(main())
