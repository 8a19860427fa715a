#!/usr/bin/env python3
"""Draws the mail viewer's pictures into resources/images, at scale 2: the attachment type
icons of the attachment rows, 30 x 30 points each (a page with a folded corner in the type's
colour and a mark for its kind): pdf (red), excel (green), ppt (orange), zip and rar (a zipper,
brown and purple), pic (a landscape), mail_icon_not-accessory (a plain grey page); and
mail_icon_download (44 x 44: a blue arrow down onto a tray). txt and doc already exist.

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
BLUE = (59, 160, 237)


def page(colour, mark):
    """A 30-point page: outline and folded corner in `colour`, `mark(x, y)` inside."""
    left, top, right, bottom, fold = 6 * S, 3 * S, 24 * S, 27 * S, 6 * S
    outline = [(left, top), (right - fold, top), (right, top + fold), (right, bottom),
               (left, bottom)]

    def shade(x, y):
        if not inside_polygon(x, y, outline):
            return None
        if inside_polygon(x, y, [(right - fold, top), (right - fold, top + fold),
                                 (right, top + fold)]):
            return tuple(min(255, c + 60) for c in colour) + (255,)
        inner = [(left + 1.2 * S, top + 1.2 * S), (right - fold - 0.5 * S, top + 1.2 * S),
                 (right - 1.2 * S, top + fold + 0.5 * S), (right - 1.2 * S, bottom - 1.2 * S),
                 (left + 1.2 * S, bottom - 1.2 * S)]
        if not inside_polygon(x, y, inner):
            return colour + (255,)
        m = mark(x, y)
        if m:
            return m
        return (255, 255, 255, 255)
    return shade


def band(colour):
    """A band of the type's colour across the lower page, with two text lines above."""
    def mark(x, y):
        if 16 * S <= y <= 23 * S and 8.5 * S <= x <= 21.5 * S:
            return colour + (255,)
        for ly in (8 * S, 11.5 * S):
            if abs(y - ly) <= 0.7 * S and 9 * S <= x <= 20 * S:
                return (200, 200, 200, 255)
        return None
    return mark


def zipper(colour):
    def mark(x, y):
        if abs(x - 15 * S) <= 1.5 * S and 6 * S <= y <= 18 * S:
            step = int((y - 6 * S) // (1.5 * S))
            if (step % 2 == 0) == (x < 15 * S):
                return colour + (255,)
        if 17 * S <= y <= 23 * S and 12.5 * S <= x <= 17.5 * S:
            hole = 18.5 * S <= y <= 21.5 * S and 13.8 * S <= x <= 16.2 * S
            return None if hole else colour + (255,)
        return None
    return mark


def landscape(x, y):
    if math.hypot(x - 19 * S, y - 9.5 * S) <= 2 * S:
        return (255, 190, 40, 255)
    if inside_polygon(x, y, [(8.5 * S, 23 * S), (13.5 * S, 13 * S), (18 * S, 23 * S)]):
        return (90, 170, 90, 255)
    if inside_polygon(x, y, [(14 * S, 23 * S), (18 * S, 16 * S), (21.5 * S, 23 * S)]):
        return (60, 140, 70, 255)
    return None


def plain(x, y):
    for ly in (9 * S, 13 * S, 17 * S, 21 * S):
        if abs(y - ly) <= 0.7 * S and 9 * S <= x <= 20 * S:
            return (205, 205, 205, 255)
    return None


def download(x, y):
    cx = 22 * S
    if abs(x - cx) <= 1.3 * S and 10 * S <= y <= 24 * S:
        return BLUE + (255,)
    if near_segment(x, y, (cx, 26 * S), (cx - 6 * S, 20 * S), 1.3 * S) or near_segment(
            x, y, (cx, 26 * S), (cx + 6 * S, 20 * S), 1.3 * S):
        return BLUE + (255,)
    tray = [(13 * S, 27 * S), (13 * S, 32 * S), (31 * S, 32 * S), (31 * S, 27 * S)]
    for i in range(3):
        if near_segment(x, y, tray[i], tray[i + 1], 1.3 * S):
            return BLUE + (255,)
    return None


ICONS = [
    ("pdf", page((222, 68, 55), band((222, 68, 55)))),
    ("excel", page((38, 150, 80), band((38, 150, 80)))),
    ("ppt", page((230, 120, 40), band((230, 120, 40)))),
    ("zip", page((150, 110, 60), zipper((150, 110, 60)))),
    ("rar", page((125, 80, 170), zipper((125, 80, 170)))),
    ("pic", page((80, 150, 220), landscape)),
    ("mail_icon_not-accessory", page((170, 170, 170), plain)),
]


def main():
    for name, shade in ICONS:
        render(OUT + name + "@2x.png", 30 * S, 30 * S, shade)
    render(OUT + "mail_icon_download@2x.png", 44 * S, 44 * S, download)


if __name__ == "__main__":
    main()
