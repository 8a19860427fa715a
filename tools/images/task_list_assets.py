#!/usr/bin/env python3
"""Draws the task list's pictures into resources/images, at scale 2: blank_nothing (the empty
tab, 295 x 335 points: a pale clipboard), 形状-18 (the row's entry-count bubble, 15 x 15),
收藏激活 and 未收藏icon (the row's star button, 50 x 50, the star in its middle: filled
orange, or a grey outline), and the 15 x 15 entry icons of the rows' lines, each blue for an
unread entry and grey with "_已读" for a read one: 留言 (text), 话筒 (voice), 添加图片
(picture), 系统修改文字 (a change of the task), 编辑成员 (members), 修改时间 and
增加截止时间 (deadline changed, deadline added).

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
READ_GREY = (178, 178, 178)
COUNT_GREY = (153, 153, 153)
STAR_ORANGE = (255, 176, 32)
STAR_GREY = (170, 170, 170)


def rounded_rect(x, y, left, top, right, bottom, r):
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + r), right - r)
    cy = min(max(y, top + r), bottom - r)
    return math.hypot(x - cx, y - cy) <= r


def ring(x, y, cx, cy, r, width):
    return abs(math.hypot(x - cx, y - cy) - r) <= width / 2


def star_points(cx, cy, outer, inner):
    pts = []
    for i in range(10):
        a = -math.pi / 2 + i * math.pi / 5
        r = outer if i % 2 == 0 else inner
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def star(filled):
    pts = star_points(25 * S, 25 * S, 10 * S, 4.2 * S)

    def shade(x, y):
        if filled:
            return STAR_ORANGE + (255,) if inside_polygon(x, y, pts) else None
        for i in range(len(pts)):
            if near_segment(x, y, pts[i], pts[(i + 1) % len(pts)], 1.3 * S):
                return STAR_GREY + (255,)
        return None
    return shade


def bubble(colour, filled):
    """A speech bubble in a 15-point square."""
    def shade(x, y):
        body = rounded_rect(x, y, 1.5 * S, 2 * S, 13.5 * S, 11 * S, 2.5 * S)
        tail = inside_polygon(x, y, [(4 * S, 10 * S), (8 * S, 10 * S), (3.5 * S, 14 * S)])
        if filled:
            return colour + (255,) if body or tail else None
        inner = rounded_rect(x, y, 2.8 * S, 3.3 * S, 12.2 * S, 9.7 * S, 1.5 * S)
        if (body and not inner) or (tail and not inner):
            return colour + (255,)
        return None
    return shade


def microphone(colour):
    def shade(x, y):
        if rounded_rect(x, y, 5 * S, 1 * S, 10 * S, 9.5 * S, 2.5 * S):
            return colour + (255,)
        # The stand: a half ring under the head, a stem and a foot.
        d = math.hypot(x - 7.5 * S, y - 6.5 * S)
        if y >= 6.5 * S and abs(d - 4.6 * S) <= 0.6 * S:
            return colour + (255,)
        if abs(x - 7.5 * S) <= 0.6 * S and 11 * S <= y <= 13.5 * S:
            return colour + (255,)
        if abs(y - 13.6 * S) <= 0.6 * S and 4.5 * S <= x <= 10.5 * S:
            return colour + (255,)
        return None
    return shade


def picture(colour):
    def shade(x, y):
        outer = rounded_rect(x, y, 1 * S, 2.5 * S, 14 * S, 12.5 * S, 1.5 * S)
        if not outer:
            return None
        inner = rounded_rect(x, y, 2.2 * S, 3.7 * S, 12.8 * S, 11.3 * S, 0.8 * S)
        if not inner:
            return colour + (255,)
        if inside_polygon(x, y, [(2.5 * S, 11 * S), (6.5 * S, 6.5 * S), (9.5 * S, 9.5 * S),
                                 (10.5 * S, 8.5 * S), (12.5 * S, 11 * S)]):
            return colour + (255,)
        if math.hypot(x - 10.3 * S, y - 5.6 * S) <= 1.2 * S:
            return colour + (255,)
        return None
    return shade


def pencil(colour):
    def shade(x, y):
        a, b = (3.5 * S, 11.5 * S), (12 * S, 3 * S)
        if near_segment(x, y, a, b, 2.4 * S):
            return colour + (255,)
        if inside_polygon(x, y, [(1.5 * S, 13.5 * S), (2.4 * S, 10.2 * S), (4.8 * S, 12.6 * S)]):
            return colour + (255,)
        if abs(y - 13.8 * S) <= 0.5 * S and 6 * S <= x <= 13.5 * S:
            return colour + (255,)
        return None
    return shade


def person(colour):
    def shade(x, y):
        if math.hypot(x - 7.5 * S, y - 4.8 * S) <= 3 * S:
            return colour + (255,)
        sy = 14 * S
        if y <= sy and ((x - 7.5 * S) / (5.5 * S)) ** 2 + ((y - sy) / (5 * S)) ** 2 <= 1:
            return colour + (255,)
        return None
    return shade


def clock(colour, plus):
    def shade(x, y):
        cx, cy = 7 * S, 8 * S
        if ring(x, y, cx, cy, 5.6 * S, 1.3 * S):
            return colour + (255,)
        if near_segment(x, y, (cx, cy), (cx, cy - 3.6 * S), 1.2 * S) or near_segment(
                x, y, (cx, cy), (cx + 2.6 * S, cy + 1.2 * S), 1.2 * S):
            return colour + (255,)
        if plus:
            px, py = 12.2 * S, 3 * S
            if math.hypot(x - px, y - py) <= 2.8 * S:
                if abs(x - px) <= 0.5 * S and abs(y - py) <= 1.8 * S:
                    return (255, 255, 255, 255)
                if abs(y - py) <= 0.5 * S and abs(x - px) <= 1.8 * S:
                    return (255, 255, 255, 255)
                return colour + (255,)
        return None
    return shade


def count_bubble(x, y):
    return bubble(COUNT_GREY, False)(x, y)


def blank_nothing(x, y):
    """A pale clipboard with three lines and a tick, centred in the picture."""
    board = (235 - 22, 235 - 22, 235 - 22)
    paper = (250, 250, 250)
    line = (222, 222, 222)
    left, top, right, bottom = 80 * S, 60 * S, 215 * S, 240 * S
    if rounded_rect(x, y, 127 * S, 48 * S, 168 * S, 70 * S, 5 * S):
        return (196, 196, 196, 255)
    if not rounded_rect(x, y, left, top, right, bottom, 10 * S):
        # A soft shadow under the board.
        if ((x - 147.5 * S) / (60 * S)) ** 2 + ((y - 262 * S) / (6 * S)) ** 2 <= 1:
            return (222, 222, 222, 255)
        return None
    if not rounded_rect(x, y, left + 10 * S, top + 18 * S, right - 10 * S, bottom - 10 * S,
                        4 * S):
        return board + (255,)
    for i in range(3):
        ly = (110 + 35 * i) * S
        if abs(y - ly) <= 3 * S and 130 * S <= x <= 190 * S:
            return line + (255,)
        if math.hypot(x - 112 * S, y - ly) <= 7 * S:
            if near_segment(x, y, (108 * S, ly), (111 * S, ly + 3 * S), 1.6 * S) or near_segment(
                    x, y, (111 * S, ly + 3 * S), (117 * S, ly - 3.5 * S), 1.6 * S):
                return paper + (255,)
            return (190, 212, 250, 255)
    return paper + (255,)


ICONS = [
    ("留言", lambda c: bubble(c, True)),
    ("话筒", microphone),
    ("添加图片", picture),
    ("系统修改文字", pencil),
    ("编辑成员", person),
    ("修改时间", lambda c: clock(c, False)),
    ("增加截止时间", lambda c: clock(c, True)),
]


def main():
    render(OUT + "blank_nothing@2x.png", 295 * S, 335 * S, blank_nothing)
    render(OUT + "形状-18@2x.png", 15 * S, 15 * S, count_bubble)
    render(OUT + "收藏激活@2x.png", 50 * S, 50 * S, star(True))
    render(OUT + "未收藏icon@2x.png", 50 * S, 50 * S, star(False))
    for name, make in ICONS:
        render(OUT + name + "@2x.png", 15 * S, 15 * S, make(BLUE))
        render(OUT + name + "_已读@2x.png", 15 * S, 15 * S, make(READ_GREY))
    return 0


if __name__ == "__main__":
    sys.exit(main())
