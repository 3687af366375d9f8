#!/usr/bin/env python3
"""Draws the program's 80 x 80 RGBA window icon: a lens of colour bands on a dark rounded square."""
import math
import struct
import sys
import zlib

SIZE = 80


def pixel(x, y):
    cx = cy = (SIZE - 1) / 2
    dx, dy = x - cx, y - cy
    # rounded square with a soft edge
    q = max(abs(dx) - 28, 0) ** 2 + max(abs(dy) - 28, 0) ** 2
    edge = max(0.0, min(1.0, 11.5 - math.sqrt(q)))
    if edge <= 0:
        return (0, 0, 0, 0)
    r = math.hypot(dx, dy) / 30
    if r < 1:
        t = math.atan2(dy, dx)
        red = 0.5 + 0.5 * math.sin(6 * r + t)
        green = 0.5 + 0.5 * math.sin(6 * r + t + 2.1)
        blue = 0.5 + 0.5 * math.sin(6 * r + t + 4.2)
        shade = 1 - r * r * 0.6
        c = (red * shade, green * shade, blue * shade)
    else:
        c = (0.09, 0.09, 0.11)
    return tuple(int(round(v * 255)) for v in c) + (int(round(edge * 255)),)


def png(width, height, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    with open(sys.argv[1], "wb") as f:
        f.write(png(SIZE, SIZE, rows))
