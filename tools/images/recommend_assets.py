#!/usr/bin/env python3
"""Draws the picture of the recommendation page into resources/images, at scale 2:
bg_body_1242 (the recommend page's picture, 320 by 622 points: a warm band of light with
ribbons, three wrapped gifts and a row of coins, left plain where the page's button lies).

Shares the sampling and PNG writer of face_assets.py (standard library only). The large picture
takes one sample a pixel, so it is drawn in seconds. Run from the repository root to
regenerate the pictures.
"""
import math
import os
import sys

sys.dont_write_bytecode = True  # no cache folder beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from face_assets import OUT, write_png  # noqa: E402

WHITE = (255, 255, 255)
PAPER = (255, 232, 208)
DEEP = (219, 53, 35)
GOLD = (244, 180, 60)
PINK = (236, 120, 96)


def gift(cx, cy, w, h, box, ribbon):
    def paint(x, y):
        if abs(x - cx) <= w / 2 and cy - h / 2 <= y <= cy + h / 2:
            if abs(x - cx) <= w * 0.08 or abs(y - (cy - h * 0.2)) <= h * 0.07:
                return ribbon
            return box
        bow_y = cy - h / 2
        for side in (-1, 1):
            bx, by = cx + side * w * 0.18, bow_y - h * 0.12
            if ((x - bx) / (w * 0.2)) ** 2 + ((y - by) / (h * 0.12)) ** 2 <= 1:
                return ribbon
        return None
    return paint


def background(width, height):
    gifts = [gift(width * 0.30, height * 0.40, width * 0.26, height * 0.13, DEEP, GOLD),
             gift(width * 0.66, height * 0.36, width * 0.32, height * 0.17, GOLD, DEEP),
             gift(width * 0.50, height * 0.55, width * 0.22, height * 0.10, PINK, WHITE)]
    coins = [(width * (0.2 + 0.15 * i), height * 0.70, width * 0.05) for i in range(5)]
    rows = []
    for py in range(height):
        row = []
        t = py / height
        base = tuple(round(PAPER[k] * (0.55 + 0.45 * t) + DEEP[k] * (0.45 - 0.45 * t))
                     for k in range(3))
        for px in range(width):
            colour = base
            x, y = px + 0.5, py + 0.5
            # Rays from the top centre.
            angle = math.atan2(y + height * 0.1, x - width / 2)
            if int(angle * 24 / math.pi) % 2 == 0 and t < 0.5:
                colour = tuple(min(255, c + 18) for c in colour)
            for paint in gifts:
                hit = paint(x, y)
                if hit:
                    colour = hit
                    break
            for (cx, cy, r) in coins:
                d = math.hypot(x - cx, y - cy)
                if d <= r:
                    colour = GOLD if d < r * 0.8 else (214, 140, 30)
            if abs(y - height * 0.18) <= height * 0.025 and width * 0.12 <= x <= width * 0.88:
                colour = DEEP
            if abs(y - height * 0.18) <= height * 0.012 and width * 0.2 <= x <= width * 0.8:
                colour = GOLD
            row += list(colour) + [255]
        rows.append(row)
    return rows


def main():
    write_png(OUT + "bg_body_1242@2x.png", 640, 1244, background(640, 1244))
    return 0


if __name__ == "__main__":
    sys.exit(main())
