#!/usr/bin/env python3
"""Draws the pictures of the image picker and the chat image browser into resources/images:
choose_photo_n / _h (a photo's tick, off and on), original_checkbox_n / _h (the "原图" box,
off and on) and album_nor / album_press (the browser's album button), all at scale 2.

Shares the sampling and PNG writer of face_assets.py (standard library only).
Run from the repository root to regenerate the pictures.
"""
import math
import os
import sys

sys.dont_write_bytecode = True  # no cache folder beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from face_assets import OUT, near_segment, render  # noqa: E402

ACCENT = (92, 154, 254)
SEND_BLUE = (59, 160, 237)
WHITE = (255, 255, 255)


def check_mark(x, y, s, width):
    """A tick inside a box of side s pixels, strokes `width` pixels wide."""
    a, b, c = (0.28 * s, 0.52 * s), (0.44 * s, 0.68 * s), (0.73 * s, 0.36 * s)
    return near_segment(x, y, a, b, width) or near_segment(x, y, b, c, width)


def tick(size, on):
    """A round tick: off is a white ring over a light shade, on a filled disc with a tick."""
    r = size / 2 - 3
    c = size / 2

    def shade(x, y):
        d = math.hypot(x - c, y - c)
        if d > r:
            return None
        if on:
            if check_mark(x, y, size, size * 0.09):
                return WHITE + (255,)
            if d > r - 3:
                return WHITE + (255,)
            return ACCENT + (255,)
        if d > r - 3:
            return WHITE + (255,)
        return (0, 0, 0, 60)
    return shade


def checkbox(size, on):
    """The "原图" box: a grey ring, or a filled blue disc with a white tick."""
    r = size / 2 - 2
    c = size / 2

    def shade(x, y):
        d = math.hypot(x - c, y - c)
        if d > r:
            return None
        if on:
            if check_mark(x, y, size, size * 0.1):
                return WHITE + (255,)
            return SEND_BLUE + (255,)
        if d > r - 2.5:
            return (160, 160, 160, 255)
        return WHITE + (255,)
    return shade


def album(size, pressed):
    """Four white squares on a dark rounded plate: the pictures as a grid."""
    plate = 200 if pressed else 115
    squares = (200, 200, 200, 255) if pressed else WHITE + (255,)
    radius = size * 0.18
    cell = size * 0.22
    gap = size * 0.08
    start = (size - 2 * cell - gap) / 2

    def in_rounded(x, y):
        cx = min(max(x, radius), size - radius)
        cy = min(max(y, radius), size - radius)
        return math.hypot(x - cx, y - cy) <= radius

    def shade(x, y):
        if not in_rounded(x, y):
            return None
        for i in range(2):
            for j in range(2):
                x0 = start + i * (cell + gap)
                y0 = start + j * (cell + gap)
                if x0 <= x <= x0 + cell and y0 <= y <= y0 + cell:
                    return squares
        return (0, 0, 0, plate)
    return shade


def main():
    render(OUT + "choose_photo_n@2x.png", 54, 54, tick(54, False))
    render(OUT + "choose_photo_h@2x.png", 54, 54, tick(54, True))
    render(OUT + "original_checkbox_n@2x.png", 36, 36, checkbox(36, False))
    render(OUT + "original_checkbox_h@2x.png", 36, 36, checkbox(36, True))
    render(OUT + "album_nor@2x.png", 64, 64, album(64, False))
    render(OUT + "album_press@2x.png", 64, 64, album(64, True))
    return 0


if __name__ == "__main__":
    sys.exit(main())
