#!/usr/bin/env python3
"""Draws resources/images/public_avatar_s@2x.png: a grey person silhouette on a light disc.

Only the standard library: the shapes are sampled 4x4 per pixel for smooth edges and the
PNG is written by hand. Run from the repository root to regenerate the picture.
"""
import struct
import sys
import zlib

SIZE = 80  # pixels; 40 points at scale 2
SAMPLES = 4
DISC = (226, 228, 232)
FIGURE = (160, 164, 172)


def inside_disc(x, y):
    c = SIZE / 2
    return (x - c) ** 2 + (y - c) ** 2 <= c * c


def inside_figure(x, y):
    head = (x - 40) ** 2 + (y - 31) ** 2 <= 13.5 ** 2
    # Shoulders: the upper half of an ellipse under the head, cut by the disc.
    body = y >= 50 and ((x - 40) / 25) ** 2 + ((y - 74) / 24) ** 2 <= 1
    return head or body


def pixel(px, py):
    disc = figure = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = px + (sx + 0.5) / SAMPLES
            y = py + (sy + 0.5) / SAMPLES
            if inside_disc(x, y):
                disc += 1
                if inside_figure(x, y):
                    figure += 1
    n = SAMPLES * SAMPLES
    if disc == 0:
        return (0, 0, 0, 0)
    t = figure / disc
    rgb = tuple(round(DISC[i] * (1 - t) + FIGURE[i] * t) for i in range(3))
    return rgb + (round(255 * disc / n),)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main(path):
    rows = bytearray()
    for y in range(SIZE):
        rows.append(0)  # no filter
        for x in range(SIZE):
            rows.extend(pixel(x, y))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "resources/images/public_avatar_s@2x.png")
