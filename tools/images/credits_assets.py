#!/usr/bin/env python3
"""Draws the pictures of the credits pages into resources/images, at scale 2:
icon_sign and icon_sign_dis (the sign-in disc, open in orange and done in grey), icon_gift_
(a white gift box for the bar) and icon_record_ (a white list sheet for the bar), banner_use
(the promotion banner: warm stripes behind a phone with a coin) and song_bg (the promotion's
card: a ribbon band over a pale gold panel). orbaltcode is the download page's QR code, the
same picture as about_download_code.

Shares the sampling and PNG writer of face_assets.py (standard library only).
Run from the repository root to regenerate the pictures.
"""
import math
import os
import shutil
import sys

sys.dont_write_bytecode = True  # no cache folder beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from face_assets import OUT, inside_polygon, near_segment, render  # noqa: E402

ORANGE = (250, 140, 40)
LIGHT_ORANGE = (255, 196, 120)
GREY = (190, 192, 196)
LIGHT_GREY = (226, 228, 231)
WHITE = (255, 255, 255)
GOLD = (232, 182, 60)
PALE_GOLD = (255, 236, 180)
RED = (226, 72, 58)


def sign_disc(size, ring, fill):
    """A filled disc inside a thicker ring, a check mark-like ribbon at the bottom."""
    c = size / 2

    def shade(x, y):
        d = math.hypot(x - c, y - c)
        if d > c - 1:
            return None
        if d > c * 0.86:
            return ring + (255,)
        return fill + (255,)
    return shade


def gift(size):
    """A white gift box: lid, body and a ribbon cross, with two loops on top."""
    s = size / 44

    def shade(x, y):
        lid = 9 * s <= x <= 35 * s and 15 * s <= y <= 21 * s
        body = 11 * s <= x <= 33 * s and 21 * s <= y <= 36 * s
        ribbon = abs(x - 22 * s) <= 1.2 * s and 15 * s <= y <= 36 * s
        loops = near_segment(x, y, (22 * s, 15 * s), (15 * s, 8 * s), 1.6 * s) or \
            near_segment(x, y, (22 * s, 15 * s), (29 * s, 8 * s), 1.6 * s)
        if ribbon:
            return None if body and not lid else WHITE + (255,)
        return WHITE + (255,) if lid or body or loops else None
    return shade


def record_sheet(size):
    """A white sheet with three lines cut out of it."""
    s = size / 44

    def shade(x, y):
        if not (11 * s <= x <= 33 * s and 8 * s <= y <= 36 * s):
            return None
        for line in (15, 22, 29):
            if 15 * s <= x <= 29 * s and abs(y - line * s) <= 1.2 * s:
                return None
        return WHITE + (255,)
    return shade


def banner(width, height):
    """Warm diagonal stripes behind a phone outline holding a gold coin."""
    def shade(x, y):
        px, py = width * 0.5, height * 0.5
        phone = [(px - 60, py - 110), (px + 60, py - 110), (px + 60, py + 110), (px - 60, py + 110)]
        if math.hypot(x - px, y - py + 10) <= 42:
            return GOLD + (255,)
        if inside_polygon(x, y, phone):
            inner = [(px - 50, py - 95), (px + 50, py - 95), (px + 50, py + 95), (px - 50, py + 95)]
            return WHITE + (255,) if inside_polygon(x, y, inner) else (60, 60, 70, 255)
        stripe = int((x + y) / 40) % 2
        return (RED if stripe else ORANGE) + (255,)
    return shade


def card_back(width, height):
    """A pale gold panel with rounded corners under a red ribbon band along its top."""
    r = 18

    def shade(x, y):
        cx = min(max(x, r), width - r)
        cy = min(max(y, r), height - r)
        if math.hypot(x - cx, y - cy) > r:
            return None
        if y < 56:
            return RED + (255,)
        return PALE_GOLD + (255,)
    return shade


def main():
    render(OUT + "icon_sign@2x.png", 280, 280, sign_disc(280, ORANGE, LIGHT_ORANGE))
    render(OUT + "icon_sign_dis@2x.png", 280, 280, sign_disc(280, GREY, LIGHT_GREY))
    render(OUT + "icon_gift_@2x.png", 44, 44, gift(44))
    render(OUT + "icon_record_@2x.png", 44, 44, record_sheet(44))
    render(OUT + "banner_use@2x.png", 640, 315, banner(640, 315))
    render(OUT + "song_bg@2x.png", 580, 370, card_back(580, 370))
    shutil.copyfile(OUT + "about_download_code@2x.png", OUT + "orbaltcode@2x.png")


if __name__ == "__main__":
    main()
