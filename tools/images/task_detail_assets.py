#!/usr/bin/env python3
"""Draws the pictures of a task's description, members and settings screens into
resources/images, all at scale 2: thing_edit_pic, thing_edit_keyboard and thing_edit_camera
(the editor's tool bar: album, hide keyboard, camera, 24 points), thing_cancel and thing_right
(the editor's header: a cross and a tick, 22 points), nav-bar_write_nm (the white pencil of the
description's navigation bar, 20 points), 删除成员 (a member row's red minus, 22 points) and
当前勾选 (a member ticked on this screen: a blue disc with a white tick, 20 points, beside the
grey 已勾选).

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
GREY = (110, 110, 110)
RED = (255, 59, 59)
WHITE = (255, 255, 255)


def album():
    size = 24 * S

    def shade(x, y):
        px, py = x / S, y / S
        # A frame with a sun and a hill.
        if 2 <= px <= 22 and 4 <= py <= 20:
            edge = px < 3.4 or px > 20.6 or py < 5.4 or py > 18.6
            if edge:
                return GREY + (255,)
            if math.hypot(px - 8, py - 9.5) <= 2:
                return GREY + (255,)
            if inside_polygon(px, py, [(4, 18.6), (10, 12), (14, 15.5), (16.5, 13), (20.6, 18.6)]):
                return GREY + (255,)
        return None
    return size, size, shade


def keyboard():
    size = 24 * S

    def shade(x, y):
        px, py = x / S, y / S
        if 2 <= px <= 22 and 5 <= py <= 16:
            if px < 3.3 or px > 20.7 or py < 6.3 or py > 14.7:
                return GREY + (255,)
            # Two rows of keys and a space bar.
            for row, ky in enumerate((8, 10.6)):
                for k in range(6):
                    kx = 5 + k * 2.8
                    if abs(px - kx) <= 0.8 and abs(py - ky) <= 0.7:
                        return GREY + (255,)
            if 8 <= px <= 16 and 12.6 <= py <= 13.6:
                return GREY + (255,)
        # The arrow pointing down: the keyboard goes away.
        if near_segment(px, py, (9, 18), (12, 21), 1.3) or near_segment(px, py, (15, 18), (12, 21), 1.3):
            return GREY + (255,)
        return None
    return size, size, shade


def camera():
    size = 24 * S

    def shade(x, y):
        px, py = x / S, y / S
        body = 2 <= px <= 22 and 7 <= py <= 20
        top = inside_polygon(px, py, [(8, 7.2), (9.5, 4), (14.5, 4), (16, 7.2)])
        d = math.hypot(px - 12, py - 13.2)
        # Outline of the body, the lens ring and its centre.
        if top or (body and (px < 3.3 or px > 20.7 or py < 8.3 or py > 18.7)):
            return GREY + (255,)
        if body and (3.2 <= d <= 4.6 or d <= 1.4):
            return GREY + (255,)
        return None
    return size, size, shade


def cross(colour):
    size = 22 * S

    def shade(x, y):
        px, py = x / S, y / S
        if near_segment(px, py, (5, 5), (17, 17), 2) or near_segment(px, py, (17, 5), (5, 17), 2):
            return colour + (255,)
        return None
    return size, size, shade


def tick(colour):
    size = 22 * S

    def shade(x, y):
        px, py = x / S, y / S
        if near_segment(px, py, (3.5, 11.5), (8.5, 16.5), 2) or near_segment(px, py, (8.5, 16.5), (18.5, 5.5), 2):
            return colour + (255,)
        return None
    return size, size, shade


def pencil():
    size = 20 * S

    def shade(x, y):
        px, py = x / S, y / S
        # A pencil slanting up to the right, its tip at the lower left, and a base line.
        if inside_polygon(px, py, [(3, 17), (4, 13), (14, 3), (17, 6), (7, 16)]):
            inner = inside_polygon(px, py, [(4.6, 15.4), (5.2, 13.6), (14, 4.8), (15.2, 6), (6.4, 14.8)])
            return None if inner else WHITE + (255,)
        if near_segment(px, py, (10, 17.5), (18, 17.5), 1.4):
            return WHITE + (255,)
        return None
    return size, size, shade


def minus_disc():
    size = 22 * S

    def shade(x, y):
        px, py = x / S, y / S
        d = math.hypot(px - 11, py - 11)
        if d <= 9.5:
            if abs(py - 11) <= 1.1 and abs(px - 11) <= 5:
                return WHITE + (255,)
            return RED + (255,)
        return None
    return size, size, shade


def ticked_disc():
    size = 20 * S

    def shade(x, y):
        px, py = x / S, y / S
        if math.hypot(px - 10, py - 10) <= 9.5:
            if near_segment(px, py, (5.5, 10.2), (8.7, 13.4), 1.8) or near_segment(px, py, (8.7, 13.4), (14.5, 7), 1.8):
                return WHITE + (255,)
            return BLUE + (255,)
        return None
    return size, size, shade


def main():
    for name, (w, h, shade) in [
        ("thing_edit_pic", album()),
        ("thing_edit_keyboard", keyboard()),
        ("thing_edit_camera", camera()),
        ("thing_cancel", cross(GREY)),
        ("thing_right", tick(BLUE)),
        ("nav-bar_write_nm", pencil()),
        ("删除成员", minus_disc()),
        ("当前勾选", ticked_disc()),
    ]:
        render(OUT + name + "@2x.png", int(w), int(h), shade)
    return 0


if __name__ == "__main__":
    sys.exit(main())
