#!/usr/bin/env python3
"""Draws the pictures of the conversation list into resources/images, all at scale 2:
nav-bar_add (the white "+" of the navigation bar), icon_group and icon_work (the shortcuts
"我的群组" and "工作圈" of the strip above the list, drawn at 40 points so that the strip's
25·s icon scales down on every screen) and backboard (the red back of the work circle's
unread badge, 15 × 10 points).

Shares the sampling and PNG writer of face_assets.py (standard library only).
Run from the repository root to regenerate the pictures.
"""
import math
import os
import sys

sys.dont_write_bytecode = True  # no cache folder beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from face_assets import OUT, near_segment, render  # noqa: E402

S = 2  # pixels per point
WHITE = (255, 255, 255)
GROUP_BLUE = (74, 144, 226)
WORK_ORANGE = (245, 153, 35)
BADGE_RED = (240, 72, 60)


def in_rounded(x, y, left, top, right, bottom, radius):
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return math.hypot(x - cx, y - cy) <= radius


def plus(size):
    """A white plus, its bars 2 points thick, 1.5 points in from each edge."""
    inset = 1.5 * S
    half = S  # half the bar's thickness
    mid = size / 2

    def shade(x, y):
        across = abs(y - mid) <= half and inset <= x <= size - inset
        down = abs(x - mid) <= half and inset <= y <= size - inset
        return WHITE + (255,) if across or down else None
    return shade


def person(x, y, cx, top, scale):
    """A head and shoulders whose head's top is at `top`, centred on `cx`."""
    head_r = 4.2 * scale
    head = math.hypot(x - cx, y - (top + head_r)) <= head_r
    shoulders_top = top + 2 * head_r + 1.2 * scale
    body = (y >= shoulders_top and
            math.hypot((x - cx) / (7.5 * scale), (y - (shoulders_top + 7.5 * scale)) / (7.5 * scale))
            <= 1 and y <= shoulders_top + 7 * scale)
    return head or body


def group_icon(size):
    """A blue rounded square with two people, the one behind lighter."""
    radius = size * 0.24
    k = size / (20 * S)  # 20-point design grid

    def shade(x, y):
        if not in_rounded(x, y, 0, 0, size, size, radius):
            return None
        if person(x, y, size * 0.42, size * 0.22, k * S * 0.95):
            return WHITE + (255,)
        if person(x, y, size * 0.64, size * 0.28, k * S * 0.8):
            return (200, 222, 248, 255)
        return GROUP_BLUE + (255,)
    return shade


def work_icon(size):
    """An orange rounded square with a white ring of three linked dots (the feed)."""
    radius = size * 0.24
    mid = size / 2
    ring = size * 0.24
    dots = [(mid + ring * math.cos(a), mid + ring * math.sin(a))
            for a in (-math.pi / 2, math.pi / 6, 5 * math.pi / 6)]

    def shade(x, y):
        if not in_rounded(x, y, 0, 0, size, size, radius):
            return None
        for d in dots:
            if math.hypot(x - d[0], y - d[1]) <= size * 0.09:
                return WHITE + (255,)
        for i in range(3):
            if near_segment(x, y, dots[i], dots[(i + 1) % 3], size * 0.025):
                return WHITE + (255,)
        return WORK_ORANGE + (255,)
    return shade


def badge_back(width, height):
    """A red pill that fills the badge's button."""
    def shade(x, y):
        return BADGE_RED + (255,) if in_rounded(x, y, 0, 0, width, height, height / 2) else None
    return shade


def main():
    render(OUT + "nav-bar_add@2x.png", 20 * S, 20 * S, plus(20 * S))
    render(OUT + "icon_group@2x.png", 40 * S, 40 * S, group_icon(40 * S))
    render(OUT + "icon_work@2x.png", 40 * S, 40 * S, work_icon(40 * S))
    render(OUT + "backboard@2x.png", 15 * S, 10 * S, badge_back(15 * S, 10 * S))
    return 0


if __name__ == "__main__":
    sys.exit(main())
