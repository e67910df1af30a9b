#!/usr/bin/env python3
"""Draws the application icon (all sizes) and the window's logo as PNG files.

The pictures are our own: an upward arrow over a tray, "bring up to date".
Run it from anywhere; it writes beside itself. Only the standard library is
used, so the committed PNGs can be redrawn on any machine:
    python3 res/make_images.py
"""

import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ICON_SIZES = (16, 24, 32, 48, 256)
LOGO_SIZE = 64
SUBSAMPLES = 4  # per axis, for smooth edges

TOP = (0x2A, 0x8C, 0xE8)     # background gradient, top
BOTTOM = (0x0B, 0x3D, 0x91)  # background gradient, bottom
WHITE = (0xFF, 0xFF, 0xFF)


def inside_rounded_square(x, y, lo, hi, radius):
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 and lo <= x <= hi and lo <= y <= hi


def inside_arrow(x, y):
    shaft = 0.42 <= x <= 0.58 and 0.40 <= y <= 0.70
    # Head: apex at (0.5, 0.16), base from x 0.24 to 0.76 at y 0.46.
    head = 0.16 <= y <= 0.46 and abs(x - 0.5) <= (y - 0.16) / 0.30 * 0.26
    tray = 0.22 <= x <= 0.78 and 0.76 <= y <= 0.85
    return shaft or head or tray


def blend(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def shade(size, x, y, full_bleed):
    """Colour and coverage of one pixel, averaged over its sub-samples."""
    background = blend(TOP, BOTTOM, (y + 0.5) / size)
    covered = 0
    white = 0
    n = SUBSAMPLES
    for sy in range(n):
        for sx in range(n):
            u = (x + (sx + 0.5) / n) / size
            v = (y + (sy + 0.5) / n) / size
            if full_bleed or inside_rounded_square(u, v, 0.04, 0.96, 0.20):
                covered += 1
                if inside_arrow(u, v):
                    white += 1
    samples = n * n
    if covered == 0:
        return (0, 0, 0), 0
    colour = blend(background, WHITE, white / covered)
    return colour, round(255 * covered / samples)


def write_png(path, size, rows, alpha):
    colour_type = 6 if alpha else 2
    raw = b"".join(b"\x00" + bytes(row) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, colour_type, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", header))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


def draw(size, alpha):
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            colour, coverage = shade(size, x, y, full_bleed=not alpha)
            row.extend(colour)
            if alpha:
                row.append(coverage)
        rows.append(row)
    return rows


def main():
    for size in ICON_SIZES:
        write_png(os.path.join(HERE, "icon_%d.png" % size), size, draw(size, True), True)
    # The logo is 24 bits per pixel: no transparency, the picture fills it.
    write_png(os.path.join(HERE, "logo.png"), LOGO_SIZE, draw(LOGO_SIZE, False), False)


if __name__ == "__main__":
    main()
