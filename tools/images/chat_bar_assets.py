#!/usr/bin/env python3
"""Draws the pictures of the chat input bar and its plus pad into resources/images, at scale 2:
add_nor/add_press (the bar's "+", a grey ring with a plus, 40 points), emoji_nor/emoji_press
(the emoticon button, a ring with a smile, 40 points), the pad's items (67.5 points, a white
rounded tile with a grey sign): msg_pic (a landscape), msg_camera, msg_telmeeting (a handset
over three heads), msg_jmx (a letter with a feather), msg_cloud, msg_tel (a handset) and
msg_icon_location_nor (a map pin), and jmx_new (the 22 x 9 red "NEW" mark).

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
WHITE = (255, 255, 255)
GREY = (150, 150, 150)
DARK = (100, 100, 100)
TILE_LINE = (220, 220, 220)
RED = (240, 70, 60)


def ring_button(size, colour, sign):
    """A 40-point button: a ring of 26 points with `sign(u, v)` inside (units of the radius)."""
    c = size / 2
    r = 13 * S

    def shade(x, y):
        d = math.hypot(x - c, y - c)
        if abs(d - r) <= 0.75 * S:
            return colour + (255,)
        if d < r and sign((x - c) / r, (y - c) / r):
            return colour + (255,)
        return None
    return shade


def plus(u, v):
    return (abs(u) <= 0.09 and abs(v) <= 0.55) or (abs(v) <= 0.09 and abs(u) <= 0.55)


def smile(u, v):
    for ex in (-0.32, 0.32):
        if math.hypot(u - ex, v + 0.22) <= 0.11:
            return True
    d = math.hypot(u, v + 0.05)
    return abs(d - 0.5) <= 0.07 and v > 0.12


def tile(size, sign):
    """A pad item: a white rounded tile with a light rim; `sign(u, v)` in units of half the
    tile from its centre."""
    c = size / 2
    radius = 10 * S

    def inside(x, y, inset):
        lo, hi = inset, size - inset
        if x < lo or x > hi or y < lo or y > hi:
            return False
        cx = min(max(x, lo + radius), hi - radius)
        cy = min(max(y, lo + radius), hi - radius)
        return math.hypot(x - cx, y - cy) <= radius

    def shade(x, y):
        if not inside(x, y, 0.5):
            return None
        if not inside(x, y, 0.5 + 0.6 * S):
            return TILE_LINE + (255,)
        if sign((x - c) / c, (y - c) / c):
            return GREY + (255,)
        return WHITE + (255,)
    return shade


def landscape(u, v):
    frame = abs(u) <= 0.42 and abs(v) <= 0.32
    inner = abs(u) <= 0.36 and abs(v) <= 0.26
    if frame and not inner:
        return True
    if math.hypot(u - 0.16, v + 0.10) <= 0.07:
        return True
    return inner and inside_polygon(u, v, [(-0.36, 0.26), (-0.12, -0.04), (0.04, 0.14),
                                            (0.14, 0.04), (0.36, 0.26)])


def camera(u, v):
    body = abs(u) <= 0.42 and -0.22 <= v <= 0.30
    hump = abs(u + 0.02) <= 0.14 and -0.32 <= v <= -0.22
    d = math.hypot(u, v + 0.04)
    if (body or hump) and not (0.13 <= d <= 0.20):
        return not (d < 0.26 and d > 0.20) and (body or hump)
    return False


def handset_at(u, v, scale, du, dv):
    u, v = (u - du) / scale, (v - dv) / scale
    turn = math.radians(-30)
    u, v = (u * math.cos(turn) - v * math.sin(turn), u * math.sin(turn) + v * math.cos(turn))
    cx, cy, radius = 0.0, 0.40, 0.60
    d = math.hypot(u - cx, v - cy)
    angle = math.degrees(math.atan2(v - cy, u - cx))
    if abs(d - radius) <= 0.09 and -132 <= angle <= -48:
        return True
    for side in (-1, 1):
        a = math.radians(-90 + side * 42)
        ex, ey = cx + radius * math.cos(a), cy + radius * math.sin(a)
        if near_segment(u, v, (ex + side * 0.03, ey + 0.04), (ex + side * 0.06, ey + 0.20), 0.40):
            return True
    return False


def handset(u, v):
    return handset_at(u, v, 0.55, 0.0, 0.0)


def meeting(u, v):
    for hx in (-0.26, 0.0, 0.26):
        if math.hypot(u - hx, v + 0.26) <= 0.08:
            return True
        if abs(u - hx) <= 0.11 and -0.16 <= v <= -0.06 and math.hypot(u - hx, v + 0.06) <= 0.12:
            return True
    return handset_at(u, v, 0.38, 0.0, 0.14)


def letter(u, v):
    box = abs(u) <= 0.40 and abs(v) <= 0.26
    inner = abs(u) <= 0.34 and abs(v) <= 0.20
    if box and not inner:
        return True
    if inner and (near_segment(u, v, (-0.34, -0.20), (0.0, 0.04), 0.06)
                  or near_segment(u, v, (0.34, -0.20), (0.0, 0.04), 0.06)):
        return True
    # The feather: a slanted leaf over the top right corner.
    fu, fv = u - 0.30, v + 0.30
    a = math.radians(40)
    pu, pv = fu * math.cos(a) + fv * math.sin(a), -fu * math.sin(a) + fv * math.cos(a)
    return (pu / 0.24) ** 2 + (pv / 0.07) ** 2 <= 1


def cloud(u, v):
    parts = [(-0.20, 0.06, 0.18), (0.02, -0.06, 0.24), (0.22, 0.08, 0.16)]
    if any(math.hypot(u - x, v - y) <= r for x, y, r in parts):
        return True
    return abs(u) <= 0.36 and 0.06 <= v <= 0.24


def pin(u, v):
    d = math.hypot(u, v + 0.12)
    head = d <= 0.26
    tip = inside_polygon(u, v, [(-0.22, 0.0), (0.22, 0.0), (0.0, 0.42)])
    return (head or tip) and d > 0.10


def new_mark(width, height):
    """A red pill with "NEW" in white strokes."""
    r = height / 2
    w = 0.9 * S
    letters = []
    x0, top, bottom = 4.2 * S, 2.2 * S, height - 2.2 * S
    step = 4.9 * S
    n = x0
    letters += [((n, bottom), (n, top)), ((n, top), (n + 3 * S, bottom)),
                ((n + 3 * S, bottom), (n + 3 * S, top))]
    e = x0 + step
    mid = (top + bottom) / 2
    letters += [((e, top), (e, bottom)), ((e, top), (e + 2.6 * S, top)),
                ((e, mid), (e + 2.2 * S, mid)), ((e, bottom), (e + 2.6 * S, bottom))]
    wx = x0 + 2 * step - 0.6 * S
    letters += [((wx, top), (wx + 1 * S, bottom)), ((wx + 1 * S, bottom), (wx + 2 * S, mid)),
                ((wx + 2 * S, mid), (wx + 3 * S, bottom)), ((wx + 3 * S, bottom), (wx + 4 * S, top))]

    def shade(x, y):
        cx = min(max(x, r), width - r)
        if math.hypot(x - cx, y - r) > r:
            return None
        if any(near_segment(x, y, a, b, w) for a, b in letters):
            return WHITE + (255,)
        return RED + (255,)
    return shade


def main():
    button = 40 * S
    render(OUT + "add_nor@2x.png", button, button, ring_button(button, GREY, plus))
    render(OUT + "add_press@2x.png", button, button, ring_button(button, DARK, plus))
    render(OUT + "emoji_nor@2x.png", button, button, ring_button(button, GREY, smile))
    render(OUT + "emoji_press@2x.png", button, button, ring_button(button, DARK, smile))
    item = 135  # 67.5 points
    for name, sign in (("msg_pic", landscape), ("msg_camera", camera),
                       ("msg_telmeeting", meeting), ("msg_jmx", letter), ("msg_cloud", cloud),
                       ("msg_tel", handset), ("msg_icon_location_nor", pin)):
        render(OUT + name + "@2x.png", item, item, tile(item, sign))
    render(OUT + "jmx_new@2x.png", 22 * S, 9 * S, new_mark(22 * S, 9 * S))


if __name__ == "__main__":
    main()
