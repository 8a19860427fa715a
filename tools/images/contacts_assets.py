#!/usr/bin/env python3
"""Draws the pictures of the contacts tab into resources/images, at scale 2: icon_phone and
icon_phone_grey (a handset), icon_email (an envelope), icon_arrow and icon_arrow_back (the
drawer's tab with a chevron), more (the related corps: three dots), saomiao (the card scan
frame), back (the person page's white chevron), erweima1 (a QR mark) and gray_button.

Shares the sampling and PNG writer of face_assets.py (standard library only).
Run from the repository root to regenerate the pictures.
"""
import math
import os
import sys

sys.dont_write_bytecode = True  # no cache folder beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from face_assets import OUT, inside_polygon, near_segment, render  # noqa: E402

BLUE = (58, 150, 236)
GREY = (170, 172, 176)
WHITE = (255, 255, 255)


def handset(size, colour):
    """A telephone handset leaning left: two ear pieces joined by a curved grip."""
    s = size

    def shade(x, y):
        u, v = x / s, y / s
        ear = math.hypot(u - 0.24, v - 0.22) <= 0.17
        mouth = math.hypot(u - 0.78, v - 0.76) <= 0.17
        # The grip: a thick arc from the ear piece to the mouth piece.
        r = math.hypot(u - 0.95, v - 0.05)
        grip = 0.62 <= r <= 0.82 and u < 0.8 and v > 0.2
        if ear or mouth or grip:
            return colour + (255,)
        return None
    return shade


def envelope(width, height, colour):
    stroke = height * 0.1

    def shade(x, y):
        border = (x < stroke or x > width - stroke or y < stroke or y > height - stroke)
        flap = near_segment(x, y, (stroke, stroke), (width / 2, height * 0.55), stroke / 2) or \
            near_segment(x, y, (width - stroke, stroke), (width / 2, height * 0.55), stroke / 2)
        return colour + (255,) if border or flap else None
    return shade


def drawer_tab(width, height, pointing_right):
    """A rounded tab on the left edge with a white chevron."""
    def shade(x, y):
        r = width * 0.5
        inside = x <= width - r or math.hypot(x - (width - r), max(r, min(height - r, y)) - y) <= r
        if not inside:
            return None
        cx, cy = width * 0.45, height / 2
        d = width * 0.18
        if pointing_right:
            a, b, c = (cx - d / 2, cy - d), (cx + d / 2, cy), (cx - d / 2, cy + d)
        else:
            a, b, c = (cx + d / 2, cy - d), (cx - d / 2, cy), (cx + d / 2, cy + d)
        if near_segment(x, y, a, b, width * 0.07) or near_segment(x, y, b, c, width * 0.07):
            return WHITE + (255,)
        return BLUE + (220,)
    return shade


def dots(width, height):
    def shade(x, y):
        for i in range(3):
            if math.hypot(x - width * (0.25 + 0.25 * i), y - height / 2) <= width * 0.08:
                return WHITE + (255,)
        return None
    return shade


def scan_frame(size):
    """Four white corners and a line across the middle."""
    t = size * 0.08
    arm = size * 0.3

    def shade(x, y):
        m = size * 0.1
        lo, hi = m, size - m
        corner = False
        for cx in (lo, hi):
            for cy in (lo, hi):
                if abs(x - cx) <= t / 2 + 0.01 and min(abs(y - cy), abs(y - (cy + (arm if cy == lo else -arm)))) >= 0 \
                        and (lo - t / 2 <= y <= lo + arm if cy == lo else hi - arm <= y <= hi + t / 2):
                    corner = True
                if abs(y - cy) <= t / 2 and (lo - t / 2 <= x <= lo + arm if cx == lo else hi - arm <= x <= hi + t / 2):
                    corner = True
        line = abs(y - size / 2) <= t / 3 and lo + t <= x <= hi - t
        return WHITE + (255,) if corner or line else None
    return shade


def chevron_left(width, height):
    def shade(x, y):
        a, b, c = (width * 0.8, height * 0.1), (width * 0.2, height * 0.5), (width * 0.8, height * 0.9)
        if near_segment(x, y, a, b, width * 0.12) or near_segment(x, y, b, c, width * 0.12):
            return WHITE + (255,)
        return None
    return shade


def qr_mark(size):
    cell = size / 7

    def shade(x, y):
        i, j = int(x / cell), int(y / cell)
        finder = any(ox <= i < ox + 3 and oy <= j < oy + 3 and not (i == ox + 1 and j == oy + 1 and False)
                     for ox, oy in ((0, 0), (4, 0), (0, 4)))
        data = (i + j) % 2 == 0 and i >= 4 and j >= 4
        return WHITE + (255,) if finder or data else None
    return shade


def grey_button(width, height):
    r = height * 0.15

    def shade(x, y):
        cx = min(max(x, r), width - r)
        cy = min(max(y, r), height - r)
        if math.hypot(x - cx, y - cy) > r:
            return None
        edge = math.hypot(x - cx, y - cy) > r - 2 or x < 2 or y < 2 or x > width - 2 or y > height - 2
        return (200, 200, 204, 255) if edge else (242, 242, 244, 255)
    return shade


def main():
    render(OUT + "icon_phone@2x.png", 40, 40, handset(40, BLUE))
    render(OUT + "icon_phone_grey@2x.png", 40, 40, handset(40, GREY))
    render(OUT + "icon_email@2x.png", 28, 36, envelope(28, 36, BLUE))
    render(OUT + "icon_arrow@2x.png", 60, 120, drawer_tab(60, 120, True))
    render(OUT + "icon_arrow_back@2x.png", 60, 120, drawer_tab(60, 120, False))
    render(OUT + "more@2x.png", 44, 44, dots(44, 44))
    render(OUT + "saomiao@2x.png", 44, 44, scan_frame(44))
    render(OUT + "back@2x.png", 24, 36, chevron_left(24, 36))
    render(OUT + "erweima1@2x.png", 34, 34, qr_mark(34))
    render(OUT + "gray_button@2x.png", 40, 40, grey_button(40, 40))
    return 0


if __name__ == "__main__":
    sys.exit(main())
