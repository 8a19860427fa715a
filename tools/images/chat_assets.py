#!/usr/bin/env python3
"""Draws the pictures of the chat bubbles into resources/images, all at scale 2:
bubble_left / bubble_right (text bubbles and the picture mask), bubble_new_left /
bubble_new_right (the frame behind a picture), msg_send_fail (the retry mark), msg_mes_left /
msg_mes_right (the turned-into-task badge), msg_redot_small (the unread dot), the voice wave
frames (ReceiverVoiceNodePlaying / SenderVoiceNodePlaying, resting and 000 to 002), the call
icons tel_status_<grey|white>_<callon|calloff>, the cloud-file type icons (pdf_icon, txt,
excel_icon, ppt_icon, doc, file_zip, jpg, vedio), cloud_pic_unseen, and the chat settings
buttons of the navigation bar: group_setting (two people) and msg_contacts (one person), white.

The bubbles are stretched by the app with fixed caps (left 44 / top 26 for the left bubble,
left 13 / top 26 for the right one): the column and row at those caps must lie on the flat
part of the body, which these sizes keep (the left body spans 22 to 60 points, the right one
0 to 38).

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
OWN_BLUE = (59, 160, 237)
BORDER = (214, 214, 214)
GREY = (150, 150, 150)
RED = (235, 64, 52)
ORANGE = (245, 153, 35)


def in_rounded(x, y, left, top, right, bottom, radius):
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return math.hypot(x - cx, y - cy) <= radius


def bubble(w, h, own, fill, border):
    """A rounded body with a small tail beside the avatar, 6 points wide, at 14 to 24 down.

    The app lays a bubble 18 points under the edge of its 40-point avatar (x 37 beside an
    avatar ending at 55), so the picture keeps a clear margin of 16 points on the avatar's
    side: the tail's tip stands 4 points off the avatar and the body ends beside it.
    """
    tail = 6 * S
    margin = 16 * S
    radius = 8 * S
    left, right = (0, w - tail - margin) if own else (tail + margin, w)
    tip_x = w - margin if own else margin
    base_x = right if own else left
    tail_poly = [(base_x, 14 * S), (tip_x, 17 * S), (base_x, 24 * S)]

    def body(x, y, inset):
        return (in_rounded(x, y, left + inset, inset, right - inset, h - inset, radius - inset)
                or inside_polygon(x + (inset if own else -inset), y, tail_poly))

    def shade(x, y):
        if not body(x, y, 0):
            return None
        if border and not body(x, y, 1.2 * S):
            return border + (255,)
        return fill + (255,)
    return shade


def retry_mark(size):
    c, r = size / 2, size / 2 - 1.5 * S

    def shade(x, y):
        if math.hypot(x - c, y - c) > r:
            return None
        if near_segment(x, y, (c, c - 0.45 * r), (c, c + 0.15 * r), 0.22 * r):
            return WHITE + (255,)
        if math.hypot(x - c, y - (c + 0.45 * r)) <= 0.12 * r:
            return WHITE + (255,)
        return RED + (255,)
    return shade


def task_badge(w, h, at_left):
    """A folded corner: an orange triangle on the bubble's corner with a white tick."""
    tri = [(0, 0), (w, 0), (0, h)] if at_left else [(0, 0), (w, 0), (w, h)]
    tick_a = (w * (0.12 if at_left else 0.55), h * 0.22)
    tick_b = (w * (0.22 if at_left else 0.65), h * 0.34)
    tick_c = (w * (0.42 if at_left else 0.85), h * 0.12)

    def shade(x, y):
        if not inside_polygon(x, y, tri):
            return None
        if near_segment(x, y, tick_a, tick_b, 1.4 * S) or near_segment(x, y, tick_b, tick_c, 1.4 * S):
            return WHITE + (255,)
        return ORANGE + (255,)
    return shade


def dot(size, colour):
    c = size / 2

    def shade(x, y):
        return colour + (255,) if math.hypot(x - c, y - c) <= c else None
    return shade


def wave(size, colour, arcs, facing_right):
    """A speaker point and up to three arcs opening away from it."""
    cx = size * (0.15 if facing_right else 0.85)
    cy = size / 2
    radii = [size * 0.25, size * 0.5, size * 0.75][:arcs]

    def shade(x, y):
        dx = (x - cx) if facing_right else (cx - x)
        d = math.hypot(x - cx, y - cy)
        if d <= size * 0.1:
            return colour + (255,)
        if dx <= 0 or abs(y - cy) > dx * 1.1:
            return None
        for r in radii:
            if abs(d - r) <= size * 0.06:
                return colour + (255,)
        return None
    return shade


def handset(size, colour, off):
    """A telephone handset as a thick arc with two ear pieces; off adds a slash."""
    c = size / 2
    r = size * 0.36

    def shade(x, y):
        if off and near_segment(x, y, (size * 0.12, size * 0.12), (size * 0.88, size * 0.88), size * 0.09):
            return RED + (255,) if colour != WHITE else WHITE + (255,)
        d = math.hypot(x - c, y - c)
        angle = math.atan2(y - c, x - c)
        if abs(d - r) <= size * 0.08 and angle > 0.35 * math.pi and angle < 0.65 * math.pi + 0.9:
            return colour + (255,)
        for ex, ey in ((c - r * 0.95, c + r * 0.05), (c + r * 0.05, c + r * 0.95)):
            if math.hypot(x - ex, y - ey) <= size * 0.13:
                return colour + (255,)
        return None
    return shade


def document(size, colour, glyph):
    """A sheet with a folded corner in the file type's colour and a simple white glyph."""
    left, right, top, bottom = size * 0.16, size * 0.84, size * 0.06, size * 0.94
    fold = size * 0.2
    sheet = [(left, top), (right - fold, top), (right, top + fold), (right, bottom), (left, bottom)]
    corner = [(right - fold, top), (right, top + fold), (right - fold, top + fold)]

    def shade(x, y):
        if not inside_polygon(x, y, sheet):
            return None
        if inside_polygon(x, y, corner):
            return (255, 255, 255, 150)
        if glyph(x, y):
            return WHITE + (255,)
        return colour + (255,)
    return shade


def lines_glyph(size):
    return lambda x, y: any(
        abs(y - size * f) <= size * 0.03 and size * 0.3 <= x <= size * 0.7 for f in (0.45, 0.58, 0.71))


def grid_glyph(size):
    def g(x, y):
        inside = size * 0.3 <= x <= size * 0.7 and size * 0.4 <= y <= size * 0.8
        return inside and (abs((x - size * 0.3) % (size * 0.133)) < size * 0.025
                           or abs((y - size * 0.4) % (size * 0.133)) < size * 0.025)
    return g


def bars_glyph(size):
    return lambda x, y: any(
        abs(x - size * fx) <= size * 0.045 and size * fy <= y <= size * 0.78
        for fx, fy in ((0.35, 0.6), (0.5, 0.45), (0.65, 0.52)))


def zipper_glyph(size):
    return lambda x, y: abs(x - size * 0.5) <= size * 0.06 and int(y / (size * 0.06)) % 2 == 0 \
        and size * 0.12 <= y <= size * 0.7


def play_glyph(size):
    tri = [(size * 0.4, size * 0.4), (size * 0.66, size * 0.55), (size * 0.4, size * 0.7)]
    return lambda x, y: inside_polygon(x, y, tri)


def mountain_glyph(size):
    hills = [(size * 0.26, size * 0.8), (size * 0.42, size * 0.55), (size * 0.55, size * 0.7),
             (size * 0.63, size * 0.6), (size * 0.74, size * 0.8)]
    return lambda x, y: inside_polygon(x, y, hills) or math.hypot(x - size * 0.6, y - size * 0.4) <= size * 0.06


def picture_placeholder(w, h):
    hills = [(w * 0.2, h * 0.78), (w * 0.42, h * 0.45), (w * 0.56, h * 0.62), (w * 0.66, h * 0.52),
             (w * 0.82, h * 0.78)]

    def shade(x, y):
        if inside_polygon(x, y, hills) or math.hypot(x - w * 0.7, y - h * 0.3) <= h * 0.08:
            return (200, 200, 200, 255)
        return (235, 235, 235, 255)
    return shade


def people(size, two):
    """White head-and-shoulders figures for the blue navigation bar; two overlap for a group."""
    def figure(x, y, cx, scale):
        head = math.hypot(x - cx, y - size * 0.34 * scale - size * (1 - scale) * 0.2) <= size * 0.16 * scale
        top = size * (0.58 * scale + (1 - scale) * 0.25)
        shoulders = (y >= top and y <= size * 0.86
                     and abs(x - cx) <= size * 0.3 * scale * min(1.0, 0.55 + (y - top) / (size * 0.25)))
        return head or shoulders

    def shade(x, y):
        if two:
            if figure(x, y, size * 0.38, 0.85):
                return WHITE + (255,)
            if figure(x, y, size * 0.68, 0.7):
                return WHITE + (200,)
            return None
        return WHITE + (255,) if figure(x, y, size * 0.5, 0.95) else None
    return shade


def main():
    bw, bh = 60 * S, 40 * S
    render(OUT + "bubble_left@2x.png", bw, bh, bubble(bw, bh, False, WHITE, BORDER))
    render(OUT + "bubble_right@2x.png", bw, bh, bubble(bw, bh, True, OWN_BLUE, None))
    render(OUT + "bubble_new_left@2x.png", bw, bh, bubble(bw, bh, False, (245, 245, 245), BORDER))
    render(OUT + "bubble_new_right@2x.png", bw, bh, bubble(bw, bh, True, (222, 238, 252), OWN_BLUE))
    render(OUT + "msg_send_fail@2x.png", 20 * S, 20 * S, retry_mark(20 * S))
    bx, by = round(24.4 * S), 24 * S
    render(OUT + "msg_mes_left@2x.png", bx, by, task_badge(bx, by, True))
    render(OUT + "msg_mes_right@2x.png", bx, by, task_badge(bx, by, False))
    render(OUT + "msg_redot_small@2x.png", 5 * S, 5 * S, dot(5 * S, RED))
    ws = 15 * S
    for name, colour, right in (("ReceiverVoiceNodePlaying", (110, 110, 110), True),
                                ("SenderVoiceNodePlaying", WHITE, False)):
        render(OUT + name + "@2x.png", ws, ws, wave(ws, colour, 3, right))
        for frame, arcs in (("000", 1), ("001", 2), ("002", 3)):
            render(OUT + name + frame + "@2x.png", ws, ws, wave(ws, colour, arcs, right))
    ts = 18 * S
    for tone, colour in (("grey", GREY), ("white", WHITE)):
        render(OUT + "tel_status_%s_callon@2x.png" % tone, ts, ts, handset(ts, colour, False))
        render(OUT + "tel_status_%s_calloff@2x.png" % tone, ts, ts, handset(ts, colour, True))
    fs = 45 * S
    for name, colour, glyph in (("pdf_icon", (222, 68, 55), lines_glyph),
                                ("txt", (140, 140, 140), lines_glyph),
                                ("excel_icon", (33, 150, 83), grid_glyph),
                                ("ppt_icon", (230, 120, 40), bars_glyph),
                                ("doc", (52, 120, 220), lines_glyph),
                                ("file_zip", (190, 150, 60), zipper_glyph),
                                ("jpg", (60, 170, 200), mountain_glyph),
                                ("vedio", (120, 90, 200), play_glyph)):
        render(OUT + name + "@2x.png", fs, fs, document(fs, colour, glyph(fs)))
    render(OUT + "cloud_pic_unseen@2x.png", 160 * S, 90 * S, picture_placeholder(160 * S, 90 * S))
    ns = 22 * S
    render(OUT + "group_setting@2x.png", ns, ns, people(ns, True))
    render(OUT + "msg_contacts@2x.png", ns, ns, people(ns, False))
    return 0


if __name__ == "__main__":
    sys.exit(main())
