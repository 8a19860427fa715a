#!/usr/bin/env python3
"""Draws the cloud disk's pictures into resources/images, at scale 2: the folder row's
"file", the row icons the chat's set lacks (noknown_icon, word_icon, code_icon, outlook_icon,
android), the download screen's big "file_return" and its round pause and play buttons
(chat_audio_pause, chat_audio_play).

Uses the sheet and glyphs of chat_assets.py and the PNG writer of face_assets.py (standard
library only). Run from the repository root to regenerate the pictures.
"""
import math
import os
import sys

sys.dont_write_bytecode = True  # no cache folder beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chat_assets import document, lines_glyph  # noqa: E402
from face_assets import OUT, inside_polygon, render  # noqa: E402

S = 2
WHITE = (255, 255, 255)
BLUE = (92, 154, 254)


def folder(size):
    """A yellow folder with its tab."""
    tab = [(size * 0.08, size * 0.2), (size * 0.4, size * 0.2), (size * 0.48, size * 0.3),
           (size * 0.08, size * 0.3)]
    body = [(size * 0.08, size * 0.28), (size * 0.92, size * 0.28), (size * 0.92, size * 0.82),
            (size * 0.08, size * 0.82)]

    def shade(x, y):
        if inside_polygon(x, y, body):
            return (245, 190, 60, 255) if y > size * 0.36 else (232, 170, 40, 255)
        if inside_polygon(x, y, tab):
            return (232, 170, 40, 255)
        return None
    return shade


def question_glyph(size):
    def g(x, y):
        r = math.hypot(x - size * 0.5, y - size * 0.48)
        arc = size * 0.09 <= r <= size * 0.14 and (y < size * 0.5 or x > size * 0.5)
        stem = abs(x - size * 0.5) <= size * 0.03 and size * 0.58 <= y <= size * 0.66
        dot = math.hypot(x - size * 0.5, y - size * 0.74) <= size * 0.035
        return arc or stem or dot
    return g


def brackets_glyph(size):
    def g(x, y):
        if not size * 0.42 <= y <= size * 0.78:
            return False
        mid = size * 0.6
        left = abs(x - (size * 0.3 + abs(y - mid) * 0.5)) <= size * 0.03
        right = abs(x - (size * 0.7 - abs(y - mid) * 0.5)) <= size * 0.03
        return left or right
    return g


def envelope_glyph(size):
    def g(x, y):
        inside = size * 0.28 <= x <= size * 0.72 and size * 0.45 <= y <= size * 0.75
        edge = inside and (min(x - size * 0.28, size * 0.72 - x, y - size * 0.45,
                               size * 0.75 - y) <= size * 0.03)
        v = abs((y - size * 0.45) - abs(x - size * 0.5) * 0.7 * -1 - size * 0.15) <= size * 0.03
        return edge or (inside and v)
    return g


def robot_glyph(size):
    def g(x, y):
        head = math.hypot(x - size * 0.5, y - size * 0.58) <= size * 0.16 and y <= size * 0.58
        body = size * 0.34 <= x <= size * 0.66 and size * 0.6 <= y <= size * 0.78
        eye = any(math.hypot(x - size * ex, y - size * 0.51) <= size * 0.025 for ex in (0.44, 0.56))
        return (head or body) and not eye
    return g


def round_button(size, colour, pause):
    def shade(x, y):
        r = math.hypot(x - size / 2, y - size / 2)
        if r > size * 0.48:
            return None
        if pause:
            bar = any(abs(x - size * bx) <= size * 0.06 for bx in (0.4, 0.6)) \
                and size * 0.3 <= y <= size * 0.7
            if bar:
                return WHITE + (255,)
        else:
            tri = [(size * 0.4, size * 0.3), (size * 0.72, size * 0.5), (size * 0.4, size * 0.7)]
            if inside_polygon(x, y, tri):
                return WHITE + (255,)
        return colour + (255,)
    return shade


def main():
    fs = 45 * S
    render(OUT + "file@2x.png", fs, fs, folder(fs))
    for name, colour, glyph in (("noknown_icon", (160, 160, 160), question_glyph),
                                ("word_icon", (52, 120, 220), lines_glyph),
                                ("code_icon", (70, 80, 100), brackets_glyph),
                                ("outlook_icon", (20, 110, 200), envelope_glyph),
                                ("android", (120, 190, 60), robot_glyph)):
        render(OUT + name + "@2x.png", fs, fs, document(fs, colour, glyph(fs)))
    big = 80 * S
    render(OUT + "file_return@2x.png", big, big, document(big, BLUE, lines_glyph(big)))
    bs = 35 * S
    render(OUT + "chat_audio_pause@2x.png", bs, bs, round_button(bs, BLUE, True))
    render(OUT + "chat_audio_play@2x.png", bs, bs, round_button(bs, BLUE, False))
    return 0


if __name__ == "__main__":
    sys.exit(main())
