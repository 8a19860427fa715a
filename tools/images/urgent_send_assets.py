#!/usr/bin/env python3
"""Draws the pictures of the urgent-letter composer into resources/images, all at scale 2:
jmx_notice (the introduction's 179 x 79.5 picture on its yellow header: a letter with a
feather and three rings of its call), jmx_logo (57.5 x 17, the orange badge with the letter
and feather), jmx_quo (16.5 x 15 quote mark), jmx_close (15-point grey cross), the 28 x 40
icons of the voice panel's big yellow button jmx_microphone, jmx_stop and jmx_play, and the
35-point jmx_delete button.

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
ORANGE = (230, 103, 0)
DEEP_ORANGE = (196, 82, 0)
WHITE = (255, 255, 255)
CREAM = (255, 246, 214)
GREY = (170, 170, 170)


def envelope(x, y, left, top, w, h, paper, line, stroke):
    """The letter: a rectangle of paper with its flap drawn as a V; colour or None."""
    if not (left <= x <= left + w and top <= y <= top + h):
        return None
    cx = left + w / 2
    if near_segment(x, y, (left, top), (cx, top + 0.55 * h), stroke) or near_segment(
            x, y, (left + w, top), (cx, top + 0.55 * h), stroke):
        return line
    if x - left < stroke or left + w - x < stroke or y - top < stroke or top + h - y < stroke:
        return line
    return paper


def feather(x, y, base, tip, width, vane, shaft):
    """A feather from `base` to `tip`: a leaf-shaped vane around a shaft."""
    (bx, by), (tx, ty) = base, tip
    dx, dy = tx - bx, ty - by
    length = math.hypot(dx, dy)
    ux, uy = dx / length, dy / length
    t = ((x - bx) * ux + (y - by) * uy) / length
    d = abs((x - bx) * -uy + (y - by) * ux)
    if near_segment(x, y, base, tip, width * 0.12):
        return shaft
    if 0.18 <= t <= 1.0:
        half = width * math.sin(math.pi * (t - 0.18) / 0.82) ** 0.7
        # Notches along the vane make it read as a feather, not a leaf.
        if d <= half and not (0.45 < t < 0.5 and d > half * 0.4):
            return vane
    return None


def notice(x, y):
    w, h = 179 * S, 79.5 * S
    c = feather(x, y, (0.20 * w, 0.86 * h), (0.40 * w, 0.10 * h), 9 * S, DEEP_ORANGE, CREAM)
    if c:
        return c + (255,)
    e = envelope(x, y, 0.38 * w, 0.22 * h, 0.30 * w, 0.58 * h, WHITE, ORANGE, 1.6 * S)
    if e:
        return e + (255,)
    # Three rings of the letter's call to the right.
    cx, cy = 0.70 * w, 0.51 * h
    d = math.hypot(x - cx, y - cy)
    if x > cx + 0.02 * w:
        for r in (0.10 * w, 0.16 * w, 0.22 * w):
            if abs(d - r) <= 1.4 * S and abs(y - cy) < 0.6 * r:
                return ORANGE + (255,)
    return None


def logo(x, y):
    w, h = 57.5 * S, 17 * S
    r = h / 2
    # The badge: a pill.
    cx = min(max(x, r), w - r)
    if math.hypot(x - cx, y - r) > r:
        return None
    e = envelope(x, y, 0.30 * w, 0.24 * h, 0.40 * w, 0.52 * h, WHITE, DEEP_ORANGE, 1.0 * S)
    if e:
        return e + (255,)
    c = feather(x, y, (0.12 * w, 0.85 * h), (0.30 * w, 0.15 * h), 2.6 * S, CREAM, WHITE)
    if c:
        return c + (255,)
    if near_segment(x, y, (0.76 * w, 0.35 * h), (0.90 * w, 0.35 * h), 1.2 * S) or near_segment(
            x, y, (0.76 * w, 0.65 * h), (0.86 * w, 0.65 * h), 1.2 * S):
        return WHITE + (255,)
    return ORANGE + (255,)


def quote(x, y):
    w, h = 16.5 * S, 15 * S
    # Two commas turned into an opening quote: a dot with a tail up to the right.
    for left in (0.08 * w, 0.55 * w):
        cx, cy, r = left + 0.18 * w, 0.62 * h, 0.17 * w
        if math.hypot(x - cx, y - cy) <= r:
            return ORANGE + (255,)
        if near_segment(x, y, (cx - 0.6 * r, cy - 0.3 * r), (cx + 0.5 * r, 0.12 * h), 0.12 * w):
            return ORANGE + (255,)
    return None


def cross(size, colour, stroke):
    def shade(x, y):
        m = 0.15 * size
        if near_segment(x, y, (m, m), (size - m, size - m), stroke) or near_segment(
                x, y, (size - m, m), (m, size - m), stroke):
            return colour + (255,)
        return None
    return shade


def microphone(x, y):
    w, h = 28 * S, 40 * S
    c = w / 2
    half = 0.22 * w
    top, bottom = 0.06 * h, 0.56 * h
    cy = min(max(y, top + half), bottom - half)
    if math.hypot(x - c, y - cy) <= half:
        return ORANGE + (255,)
    d = math.hypot(x - c, y - (bottom - half))
    if y >= bottom - half and abs(d - 0.36 * w) <= 0.06 * w:
        return ORANGE + (255,)
    if near_segment(x, y, (c, bottom - half + 0.36 * w), (c, 0.92 * h), 0.1 * w):
        return ORANGE + (255,)
    if near_segment(x, y, (0.28 * w, 0.92 * h), (0.72 * w, 0.92 * h), 0.1 * w):
        return ORANGE + (255,)
    return None


def stop_icon(x, y):
    w, h = 28 * S, 40 * S
    if abs(x - w / 2) <= 0.42 * w and abs(y - h / 2) <= 0.42 * w:
        return ORANGE + (255,)
    return None


def play_icon(x, y):
    w, h = 28 * S, 40 * S
    points = [(0.18 * w, 0.22 * h), (0.92 * w, 0.5 * h), (0.18 * w, 0.78 * h)]
    return ORANGE + (255,) if inside_polygon(x, y, points) else None


def delete_button(x, y):
    size = 35 * S
    c = size / 2
    d = math.hypot(x - c, y - c)
    if d > c - 0.5 * S:
        return None
    if d > c - 1.5 * S:
        return GREY + (255,)
    # A waste bin: lid, body with two grooves.
    if near_segment(x, y, (0.30 * size, 0.32 * size), (0.70 * size, 0.32 * size), 1.6 * S):
        return GREY + (255,)
    if near_segment(x, y, (0.44 * size, 0.26 * size), (0.56 * size, 0.26 * size), 1.6 * S):
        return GREY + (255,)
    body = [(0.34 * size, 0.36 * size), (0.66 * size, 0.36 * size), (0.62 * size, 0.72 * size),
            (0.38 * size, 0.72 * size)]
    if inside_polygon(x, y, body):
        for gx in (0.45 * size, 0.55 * size):
            if abs(x - gx) <= 0.6 * S and 0.42 * size < y < 0.66 * size:
                return WHITE + (255,)
        return GREY + (255,)
    return WHITE + (255,)


def main():
    render(OUT + "jmx_notice@2x.png", 179 * S, int(79.5 * S), notice)
    render(OUT + "jmx_logo@2x.png", int(57.5 * S), 17 * S, logo)
    render(OUT + "jmx_quo@2x.png", int(16.5 * S), 15 * S, quote)
    render(OUT + "jmx_close@2x.png", 15 * S, 15 * S, cross(15 * S, GREY, 1.6 * S))
    render(OUT + "jmx_microphone@2x.png", 28 * S, 40 * S, microphone)
    render(OUT + "jmx_stop@2x.png", 28 * S, 40 * S, stop_icon)
    render(OUT + "jmx_play@2x.png", 28 * S, 40 * S, play_icon)
    render(OUT + "jmx_delete@2x.png", 35 * S, 35 * S, delete_button)
    return 0


if __name__ == "__main__":
    sys.exit(main())
