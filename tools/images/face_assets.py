#!/usr/bin/env python3
"""Draws the pictures of the avatars, emotion keyboards and web page into resources/images:
photo_0..6 (name avatar backgrounds), backspace and tenpay_del_press (delete keys),
nav_bar_back (white back chevron), icon_express_smile_pre (emotion type key) and
face_send_pre (send key), all at scale 2.

Only the standard library: shapes are sampled 4x4 per pixel and the PNG is written by hand.
Run from the repository root to regenerate the pictures.
"""
import math
import struct
import sys
import zlib

SAMPLES = 4
OUT = "resources/images/"
PHOTO_COLOURS = [(129, 197, 216), (229, 163, 70), (229, 175, 41), (158, 193, 47),
                 (46, 196, 189), (41, 165, 215), (153, 140, 216)]


def write_png(path, width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


def render(path, width, height, shade):
    """shade(x, y) -> (r, g, b, a) or None at a sample point in pixels."""
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = shade(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
                    if c:
                        a = c[3] / 255
                        acc[0] += c[0] * a
                        acc[1] += c[1] * a
                        acc[2] += c[2] * a
                        acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha > 0:
                row += [round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]),
                        round(alpha * 255)]
            else:
                row += [0, 0, 0, 0]
        rows.append(row)
    write_png(path, width, height, rows)


def near_segment(x, y, a, b, width):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) <= width / 2


def inside_polygon(x, y, points):
    inside = False
    j = len(points) - 1
    for i, (xi, yi) in enumerate(points):
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def delete_key(size, colour):
    s = size / 80
    outline = [(10 * s, 40 * s), (26 * s, 20 * s), (70 * s, 20 * s), (70 * s, 60 * s),
               (26 * s, 60 * s)]

    def shade(x, y):
        edges = zip(outline, outline[1:] + outline[:1])
        if any(near_segment(x, y, a, b, 4 * s) for a, b in edges):
            return colour + (255,)
        if near_segment(x, y, (38 * s, 30 * s), (56 * s, 50 * s), 4 * s) or \
                near_segment(x, y, (56 * s, 30 * s), (38 * s, 50 * s), 4 * s):
            return colour + (255,)
        return None
    return shade


def main():
    for i, colour in enumerate(PHOTO_COLOURS):
        render(OUT + "photo_%d@2x.png" % i, 100, 100, lambda x, y, c=colour: c + (255,))
    render(OUT + "backspace@2x.png", 80, 80, delete_key(80, (120, 124, 132)))
    render(OUT + "tenpay_del_press@2x.png", 88, 88, delete_key(88, (120, 124, 132)))
    render(OUT + "nav_bar_back@2x.png", 40, 88, lambda x, y: (255, 255, 255, 255) if (
        near_segment(x, y, (30, 24), (12, 44), 5) or near_segment(x, y, (12, 44), (30, 64), 5))
        else None)

    def smile(x, y):
        c = (50, 30)
        d = math.hypot(x - c[0], y - c[1])
        if 20 <= d <= 23:
            return (150, 150, 150, 255)
        if math.hypot(x - 42, y - 24) <= 2.5 or math.hypot(x - 58, y - 24) <= 2.5:
            return (150, 150, 150, 255)
        if 10 <= d <= 12.5 and y > 32:
            return (150, 150, 150, 255)
        return None
    render(OUT + "icon_express_smile_pre@2x.png", 100, 60, smile)

    def send(x, y):
        if inside_polygon(x, y, [(30, 16), (74, 30), (30, 44), (36, 30)]):
            return (255, 255, 255, 255)
        return (59, 160, 237, 255)
    render(OUT + "face_send_pre@2x.png", 100, 60, send)
    return 0


if __name__ == "__main__":
    sys.exit(main())
