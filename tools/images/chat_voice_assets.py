#!/usr/bin/env python3
"""Draws the pictures of the hold-to-talk panel into resources/images, all at scale 2:
icon_voice / voice_press (the microphone at rest and pressed, 45 points), 停止按钮 (stop while
recording), 暂停 / 暂停press (pause while playing), voice_play_nm / voice_play_pre (play a
recording), and the 30-point voice_delete_nm / voice_delete_pre (cancel) and voice_send_nm /
voice_send_pre (send) buttons that sit on the panel's blue disc.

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
PRESSED = (222, 230, 242)
BLUE = (92, 154, 254)
DARK_BLUE = (52, 110, 210)
GREY = (150, 150, 150)
DARK_GREY = (100, 100, 100)
RED = (232, 72, 60)


def button(size, face, ring, glyph, inset=1.0):
    """A round button: a face, a thin ring and a glyph(x, y, c, r) -> colour or None, with
    `inset` points of clear margin around the circle."""
    c = size / 2
    r = c - inset * S

    def shade(x, y):
        d = math.hypot(x - c, y - c)
        if d > r:
            return None
        g = glyph(x, y, c, r)
        if g:
            return g + (255,)
        if ring and d > r - 1.0 * S:
            return ring + (255,)
        return face + (255,) if face else None
    return shade


def microphone(colour):
    def glyph(x, y, c, r):
        w = 0.22 * r  # half width of the capsule
        top, bottom = c - 0.55 * r, c + 0.05 * r
        # The capsule: a rounded bar.
        cy = min(max(y, top + w), bottom - w)
        if math.hypot(x - c, y - cy) <= w:
            return colour
        # The cradle: a U around the capsule's lower half.
        d = math.hypot(x - c, y - (bottom - w))
        if y >= bottom - w and abs(d - 0.4 * r) <= 0.045 * r * S:
            return colour
        # The stand and its foot.
        if near_segment(x, y, (c, bottom - w + 0.4 * r), (c, c + 0.55 * r), 0.09 * r * S):
            return colour
        if near_segment(x, y, (c - 0.25 * r, c + 0.55 * r), (c + 0.25 * r, c + 0.55 * r),
                        0.09 * r * S):
            return colour
        return None
    return glyph


def stop(colour):
    def glyph(x, y, c, r):
        h = 0.32 * r
        if abs(x - c) <= h and abs(y - c) <= h:
            return colour
        return None
    return glyph


def pause(colour):
    def glyph(x, y, c, r):
        if abs(y - c) > 0.38 * r:
            return None
        for bx in (c - 0.2 * r, c + 0.2 * r):
            if abs(x - bx) <= 0.1 * r:
                return colour
        return None
    return glyph


def play(colour):
    def glyph(x, y, c, r):
        tri = [(c - 0.25 * r, c - 0.4 * r), (c + 0.45 * r, c), (c - 0.25 * r, c + 0.4 * r)]
        return colour if inside_polygon(x, y, tri) else None
    return glyph


def cross(colour):
    def glyph(x, y, c, r):
        k = 0.38 * r
        width = 0.14 * r
        if (near_segment(x, y, (c - k, c - k), (c + k, c + k), width)
                or near_segment(x, y, (c - k, c + k), (c + k, c - k), width)):
            return colour
        return None
    return glyph


def arrow_up(colour):
    def glyph(x, y, c, r):
        width = 0.14 * r
        if near_segment(x, y, (c, c + 0.45 * r), (c, c - 0.4 * r), width):
            return colour
        if (near_segment(x, y, (c, c - 0.45 * r), (c - 0.35 * r, c - 0.08 * r), width)
                or near_segment(x, y, (c, c - 0.45 * r), (c + 0.35 * r, c - 0.08 * r), width)):
            return colour
        return None
    return glyph


def main():
    big = 45 * S
    small = 30 * S
    # The 45-point button stands with its centre 22 points from the screen's right edge (the
    # panel's geometry), so its circle keeps 4.5 points clear to stay off that edge.
    edge = 4.5
    render(OUT + "icon_voice@2x.png", big, big, button(big, WHITE, GREY, microphone(GREY), edge))
    render(OUT + "voice_press@2x.png", big, big,
           button(big, PRESSED, DARK_GREY, microphone(DARK_GREY), edge))
    render(OUT + "停止按钮@2x.png", big, big, button(big, WHITE, None, stop(RED), edge))
    render(OUT + "暂停@2x.png", big, big, button(big, WHITE, None, pause(BLUE), edge))
    render(OUT + "暂停press@2x.png", big, big, button(big, PRESSED, None, pause(DARK_BLUE), edge))
    render(OUT + "voice_play_nm@2x.png", big, big, button(big, WHITE, None, play(BLUE), edge))
    render(OUT + "voice_play_pre@2x.png", big, big,
           button(big, PRESSED, None, play(DARK_BLUE), edge))
    render(OUT + "voice_delete_nm@2x.png", small, small, button(small, WHITE, None, cross(GREY)))
    render(OUT + "voice_delete_pre@2x.png", small, small,
           button(small, PRESSED, None, cross(RED)))
    render(OUT + "voice_send_nm@2x.png", small, small, button(small, WHITE, None, arrow_up(BLUE)))
    render(OUT + "voice_send_pre@2x.png", small, small,
           button(small, PRESSED, None, arrow_up(DARK_BLUE)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
