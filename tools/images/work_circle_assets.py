#!/usr/bin/env python3
"""Draws the pictures of the work circle into resources/images, all at scale 2:
write and inform (the white publish pencil and notification bell of the timeline's bar, drawn
at 20 points so the bar's 15·u button scales down), icon_nothing (the empty timeline's picture,
72 × 92), btn_release-dynamics (its publish-first button, 77 × 31), addPhoto and delPhoto (the
composer's add slot, 65 × 65, and a picture's delete mark, 16 × 16), icon_expression and
chat_keybord (the composer's emoticon and keyboard toggle, 44 × 44), icon_like and likenm (the
feed cell's like button, liked and not, and the likers' mark, 14 × 14), comment (its comment
button, 14 × 14), icon_zhiding (the pinned moment's mark, 30 × 15) and bg (a person's
header behind his avatar, 160 × 97, scaled up to the header); for the moment detail, icon_face
(the comment bar's emoticon button, 40 × 40), and 微信 and 朋友圈 (the share sheet's WeChat chat
and timeline targets, 43 × 43).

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
WHITE = (255, 255, 255, 255)
ACCENT = (92, 154, 254, 255)  # the skin's accent colour, bgcor6
GREY = (153, 153, 153, 255)
LIGHT = (204, 204, 204, 255)
RED = (240, 72, 60, 255)
ORANGE = (255, 106, 77, 255)


def in_rounded(x, y, left, top, right, bottom, radius):
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return math.hypot(x - cx, y - cy) <= radius


def on_rounded_outline(x, y, left, top, right, bottom, radius, stroke):
    return in_rounded(x, y, left, top, right, bottom, radius) and not in_rounded(
        x, y, left + stroke, top + stroke, right - stroke, bottom - stroke, max(radius - stroke, 0))


def in_heart(x, y, cx, cy, r):
    """A heart whose lobes have radius r/2, centred on (cx, cy)."""
    u, v = (x - cx) / r, (y - cy) / r + 0.15
    if math.hypot(u + 0.5, v + 0.25) <= 0.55 or math.hypot(u - 0.5, v + 0.25) <= 0.55:
        return True
    return inside_polygon(u, v, [(-1.02, -0.08), (1.02, -0.08), (0, 1.0)])


def pencil(size):
    s = size

    def shade(x, y):
        body = [(0.28 * s, 0.86 * s), (0.14 * s, 0.72 * s), (0.66 * s, 0.20 * s),
                (0.80 * s, 0.34 * s)]
        tip = [(0.14 * s, 0.72 * s), (0.28 * s, 0.86 * s), (0.08 * s, 0.92 * s)]
        cap = [(0.70 * s, 0.16 * s), (0.78 * s, 0.08 * s), (0.92 * s, 0.22 * s),
               (0.84 * s, 0.30 * s)]
        if inside_polygon(x, y, body) or inside_polygon(x, y, tip) or inside_polygon(x, y, cap):
            return WHITE
        return None
    return shade


def bell(size):
    s = size
    cx = s / 2

    def shade(x, y):
        # A dome over a flared skirt, a rim and a clapper.
        dome = math.hypot(x - cx, y - 0.42 * s) <= 0.28 * s and y <= 0.42 * s
        t = (y - 0.42 * s) / (0.30 * s)
        skirt = 0 <= t <= 1 and abs(x - cx) <= 0.28 * s + 0.10 * s * t
        rim = abs(y - 0.76 * s) <= 0.04 * s and abs(x - cx) <= 0.42 * s
        clapper = math.hypot(x - cx, y - 0.86 * s) <= 0.08 * s
        knob = math.hypot(x - cx, y - 0.12 * s) <= 0.05 * s
        if dome or skirt or rim or clapper or knob:
            return WHITE
        return None
    return shade


def nothing(width, height):
    """An empty tray under a sheet with a folded corner, in light grey."""
    def shade(x, y):
        sheet = inside_polygon(x, y, [(0.22 * width, 0.08 * height), (0.62 * width, 0.08 * height),
                                      (0.78 * width, 0.20 * height), (0.78 * width, 0.62 * height),
                                      (0.22 * width, 0.62 * height)])
        inner = inside_polygon(x, y, [(0.26 * width, 0.11 * height), (0.60 * width, 0.11 * height),
                                      (0.74 * width, 0.22 * height), (0.74 * width, 0.59 * height),
                                      (0.26 * width, 0.59 * height)])
        lines = any(abs(y - k * height) <= 0.012 * height and 0.33 * width <= x <= 0.67 * width
                    for k in (0.28, 0.36, 0.44))
        tray = in_rounded(x, y, 0.06 * width, 0.66 * height, 0.94 * width, 0.92 * height,
                          0.06 * width)
        slot = in_rounded(x, y, 0.30 * width, 0.66 * height, 0.70 * width, 0.74 * height,
                          0.03 * width)
        if (sheet and not inner) or lines:
            return LIGHT
        if tray and not slot:
            return LIGHT
        return None
    return shade


def release_button(width, height):
    """An accent outline with a pencil and a plus: publish the first moment."""
    r = height / 2

    def shade(x, y):
        if on_rounded_outline(x, y, 1, 1, width - 1, height - 1, r - 1, 2.2):
            return ACCENT
        cx, cy, a = width / 2, height / 2, height * 0.28
        plus = (abs(x - cx) <= a and abs(y - cy) <= 1.6) or (abs(y - cy) <= a and abs(x - cx) <= 1.6)
        if plus:
            return ACCENT
        return None
    return shade


def add_photo(size):
    """A light square outline with a grey plus."""
    def shade(x, y):
        if on_rounded_outline(x, y, 1, 1, size - 1, size - 1, 4, 2):
            return LIGHT
        c = size / 2
        if (abs(x - c) <= size * 0.22 and abs(y - c) <= 2.5) or (
                abs(y - c) <= size * 0.22 and abs(x - c) <= 2.5):
            return LIGHT
        return None
    return shade


def del_photo(size):
    """A red disc with a white cross."""
    c = size / 2

    def shade(x, y):
        if math.hypot(x - c, y - c) > c - 0.5:
            return None
        a = size * 0.24
        if near_segment(x, y, (c - a, c - a), (c + a, c + a), size * 0.10) or near_segment(
                x, y, (c - a, c + a), (c + a, c - a), size * 0.10):
            return WHITE
        return RED
    return shade


def smiley(size):
    """A grey face outline, as the emoticon key of the composer's bar."""
    c = size / 2
    r = size * 0.30

    def shade(x, y):
        d = math.hypot(x - c, y - c)
        if abs(d - r) <= 1.6:
            return GREY
        if math.hypot(x - (c - r * 0.38), y - (c - r * 0.25)) <= 2.2 or math.hypot(
                x - (c + r * 0.38), y - (c - r * 0.25)) <= 2.2:
            return GREY
        # The smile: the lower part of a smaller circle.
        if y > c + r * 0.05 and abs(math.hypot(x - c, y - (c - r * 0.05)) - r * 0.55) <= 1.4:
            return GREY
        return None
    return shade


def keyboard(size):
    """A grey keyboard outline with three rows of keys and a space bar."""
    left, right = size * 0.20, size * 0.80
    top, bottom = size * 0.30, size * 0.70

    def shade(x, y):
        if on_rounded_outline(x, y, left, top, right, bottom, 3, 1.6):
            return GREY
        for row in range(2):
            ky = top + (row + 1) * (bottom - top) / 4
            for col in range(5):
                kx = left + (col + 1) * (right - left) / 6
                if abs(x - kx) <= 1.5 and abs(y - ky) <= 1.5:
                    return GREY
        if abs(y - (top + 3 * (bottom - top) / 4)) <= 1.5 and abs(x - size / 2) <= size * 0.14:
            return GREY
        return None
    return shade


def heart(size, filled):
    c = size / 2
    r = size * 0.44

    def shade(x, y):
        inside = in_heart(x, y, c, c, r)
        if filled:
            return ACCENT if inside else None
        if inside and not in_heart(x, y, c, c + 0.04 * size, r * 0.72):
            return GREY
        return None
    return shade


def comment(size):
    """A grey speech bubble outline with a tail at the bottom left."""
    def shade(x, y):
        body = on_rounded_outline(x, y, 1, 1.5, size - 1, size * 0.74, size * 0.16, 2)
        tail = inside_polygon(x, y, [(size * 0.22, size * 0.70), (size * 0.44, size * 0.70),
                                     (size * 0.20, size * 0.96)])
        return GREY if body or tail else None
    return shade


def pinned(width, height):
    """An orange tag with a white upward arrow over a bar: a pinned moment."""
    def shade(x, y):
        if not in_rounded(x, y, 0, 0, width, height, height * 0.2):
            return None
        cx = width / 2
        bar = abs(y - height * 0.22) <= height * 0.06 and abs(x - cx) <= height * 0.34
        head = inside_polygon(x, y, [(cx, height * 0.32), (cx - height * 0.30, height * 0.58),
                                     (cx + height * 0.30, height * 0.58)])
        stem = abs(x - cx) <= height * 0.09 and height * 0.55 <= y <= height * 0.84
        return WHITE if bar or head or stem else ORANGE
    return shade


def header_background(width, height):
    """A person's header: a deep blue to accent gradient with two soft light hills, drawn
    small (the header scales it to its 194-point height)."""
    top, bottom = (52, 96, 178), ACCENT[:3]

    def shade(x, y):
        t = y / height
        c = [round(top[i] + (bottom[i] - top[i]) * t) for i in range(3)]
        hill1 = y > height * (0.78 - 0.18 * math.sin(math.pi * x / width))
        hill2 = y > height * (0.88 - 0.12 * math.sin(math.pi * (x / width + 0.4)))
        light = 0.10 * hill1 + 0.10 * hill2
        return tuple(round(v + (255 - v) * light) for v in c) + (255,)
    return shade


GREEN = (26, 173, 25, 255)


def wechat(size):
    """A green rounded square with two white speech bubbles, the larger behind."""
    def shade(x, y):
        if not in_rounded(x, y, 0, 0, size, size, size * 0.22):
            return None
        big = ((x - size * 0.42) / (size * 0.26)) ** 2 + ((y - size * 0.42) / (size * 0.21)) ** 2
        small = ((x - size * 0.62) / (size * 0.20)) ** 2 + ((y - size * 0.60) / (size * 0.16)) ** 2
        if small <= 1:
            # The front bubble keeps a green rim where it covers the back one.
            return WHITE if small <= 0.78 or big > 1 else GREEN
        if big <= 1:
            eyes = [(size * 0.33, size * 0.38), (size * 0.50, size * 0.38)]
            if any(math.hypot(x - ex, y - ey) <= size * 0.035 for ex, ey in eyes):
                return GREEN
            return WHITE
        return GREEN
    return shade


def moments(size):
    """Six coloured petals around a white middle, the chat app's timeline."""
    colours = [(240, 72, 60, 255), (255, 170, 40, 255), (250, 220, 50, 255),
               (80, 190, 80, 255), (60, 140, 240, 255), (150, 90, 220, 255)]
    c = size / 2

    def shade(x, y):
        if not in_rounded(x, y, 0, 0, size, size, size * 0.22):
            return None
        d = math.hypot(x - c, y - c)
        if d > size * 0.38:
            return WHITE
        if d < size * 0.13:
            return WHITE
        angle = (math.atan2(y - c, x - c) + math.pi) / (2 * math.pi)
        return colours[int(angle * 6) % 6]
    return shade


def main():
    render(OUT + "write@2x.png", 20 * S, 20 * S, pencil(20 * S))
    render(OUT + "inform@2x.png", 20 * S, 20 * S, bell(20 * S))
    render(OUT + "icon_nothing@2x.png", 72 * S, 92 * S, nothing(72 * S, 92 * S))
    render(OUT + "btn_release-dynamics@2x.png", 77 * S, 31 * S, release_button(77 * S, 31 * S))
    render(OUT + "addPhoto@2x.png", 65 * S, 65 * S, add_photo(65 * S))
    render(OUT + "delPhoto@2x.png", 16 * S, 16 * S, del_photo(16 * S))
    render(OUT + "icon_expression@2x.png", 44 * S, 44 * S, smiley(44 * S))
    render(OUT + "chat_keybord@2x.png", 44 * S, 44 * S, keyboard(44 * S))
    render(OUT + "icon_like@2x.png", 14 * S, 14 * S, heart(14 * S, True))
    render(OUT + "likenm@2x.png", 14 * S, 14 * S, heart(14 * S, False))
    render(OUT + "comment@2x.png", 14 * S, 14 * S, comment(14 * S))
    render(OUT + "icon_zhiding@2x.png", 30 * S, 15 * S, pinned(30 * S, 15 * S))
    render(OUT + "bg@2x.png", 160 * S, 97 * S, header_background(160 * S, 97 * S))
    render(OUT + "icon_face@2x.png", 40 * S, 40 * S, smiley(40 * S))
    render(OUT + "微信@2x.png", 43 * S, 43 * S, wechat(43 * S))
    render(OUT + "朋友圈@2x.png", 43 * S, 43 * S, moments(43 * S))
    return 0


if __name__ == "__main__":
    sys.exit(main())
