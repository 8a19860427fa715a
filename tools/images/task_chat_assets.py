#!/usr/bin/env python3
"""Draws the pictures of a task's discussion into resources/images, all at scale 2:
icon_set (the settings button, 22 points), voice_on_01 / 02 / 03 (the voice bubble's wave
growing from a dot to two arcs; 03 is also the still wave, 15 by 21), task_time_close and
已逾期_icon (the header's archived and overdue marks, 10 points), 日期 and 成员 (the deadline
and members rows, 20 by 18) and 事儿_引号 (the quotation mark over a quoted summary, 31 by 24).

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
BLUE = (92, 154, 254)
GREY = (153, 153, 153)
DARK = (77, 77, 77)
RED = (232, 72, 60)
QUOTE = (196, 210, 230)


def gear(colour):
    size = 22 * S
    c = size / 2

    def shade(x, y):
        dx, dy = x - c, y - c
        d = math.hypot(dx, dy)
        a = math.atan2(dy, dx)
        # Eight teeth: the outline swings between two radii.
        tooth = 0.5 + 0.5 * math.cos(8 * a)
        outer = (7.2 + 1.8 * (1 if tooth > 0.5 else 0)) * S
        if 3.0 * S <= d <= outer:
            return colour + (255,)
        return None
    return size, size, shade


def wave(arcs):
    w, h = 15 * S, 21 * S
    cx, cy = 2.5 * S, h / 2

    def shade(x, y):
        d = math.hypot(x - cx, y - cy)
        a = abs(math.atan2(y - cy, x - cx))
        if d <= 2.6 * S and x >= cx - 1.2 * S:
            return BLUE + (255,)
        for k in range(arcs):
            r = (6.5 + 5.5 * k) * S
            if abs(d - r) <= 1.1 * S and a <= math.radians(48) and x > cx:
                return BLUE + (255,)
        return None
    return w, h, shade


def archived():
    size = 10 * S
    c = size / 2

    def shade(x, y):
        d = math.hypot(x - c, y - c)
        if abs(d - 4.0 * S) <= 0.6 * S:
            return GREY + (255,)
        # Clock hands: up and right.
        if near_segment(x, y, (c, c), (c, c - 2.6 * S), 0.55 * S):
            return GREY + (255,)
        if near_segment(x, y, (c, c), (c + 2.0 * S, c), 0.55 * S):
            return GREY + (255,)
        return None
    return size, size, shade


def overdue():
    size = 10 * S
    c = size / 2

    def shade(x, y):
        if math.hypot(x - c, y - c) > 4.8 * S:
            return None
        if near_segment(x, y, (c, c - 2.6 * S), (c, c + 0.6 * S), 0.5 * S):
            return (255, 255, 255, 255)
        if math.hypot(x - c, y - (c + 2.3 * S)) <= 0.6 * S:
            return (255, 255, 255, 255)
        return RED + (255,)
    return size, size, shade


def calendar():
    w, h = 20 * S, 18 * S
    left, right, top, bottom = 2.5 * S, 17.5 * S, 3.0 * S, 16.5 * S

    def shade(x, y):
        inside = left <= x <= right and top <= y <= bottom
        edge = inside and (x - left < 1.2 * S or right - x < 1.2 * S or y - top < 3.2 * S
                           or bottom - y < 1.2 * S)
        if edge:
            return GREY + (255,)
        # The two rings on top.
        for rx in (6.5 * S, 13.5 * S):
            if near_segment(x, y, (rx, 1.0 * S), (rx, 4.5 * S), 0.7 * S):
                return GREY + (255,)
        # Days: a grid of small squares.
        if inside and y > 8.0 * S:
            gx = (x - left - 2.5 * S) % (3.6 * S)
            gy = (y - 8.0 * S) % (3.6 * S)
            if gx < 1.8 * S and gy < 1.8 * S and x < right - 2 * S and y < bottom - 2 * S:
                return GREY + (255,)
        return None
    return w, h, shade


def people():
    w, h = 20 * S, 18 * S
    head = (10 * S, 5.5 * S)

    def shade(x, y):
        if abs(math.hypot(x - head[0], y - head[1]) - 3.6 * S) <= 0.7 * S:
            return GREY + (255,)
        # Shoulders: an arc below the head.
        d = math.hypot(x - 10 * S, y - 18.5 * S)
        if abs(d - 7.8 * S) <= 0.7 * S and y <= 16.5 * S:
            return GREY + (255,)
        if near_segment(x, y, (2.4 * S, 16.5 * S), (17.6 * S, 16.5 * S), 0.7 * S):
            return GREY + (255,)
        return None
    return w, h, shade


def quote():
    w, h = 31 * S, 24 * S

    def mark(x, y, ox):
        # A filled ball with a tail curling up to the left: one "6"-shaped quote.
        if math.hypot(x - (ox + 6 * S), y - 15 * S) <= 5.2 * S:
            return True
        return inside_polygon(x, y, [(ox + 1.2 * S, 15 * S), (ox + 6 * S, 4 * S),
                                     (ox + 9 * S, 5 * S), (ox + 5.5 * S, 14 * S)])

    def shade(x, y):
        if mark(x, y, 2 * S) or mark(x, y, 15 * S):
            return QUOTE + (255,)
        return None
    return w, h, shade


def main():
    for name, (w, h, shade) in [
        ("icon_set", gear(DARK)),
        ("voice_on_01", wave(0)),
        ("voice_on_02", wave(1)),
        ("voice_on_03", wave(2)),
        ("task_time_close", archived()),
        ("已逾期_icon", overdue()),
        ("日期", calendar()),
        ("成员", people()),
        ("事儿_引号", quote()),
    ]:
        render(OUT + name + "@2x.png", int(w), int(h), shade)
    return 0


if __name__ == "__main__":
    sys.exit(main())
