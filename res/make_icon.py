#!/usr/bin/env python3
"""Draws the program's icon, a magnifying glass over a pixel grid, as
glimra.png (48 x 48, RGBA). Run from this folder; the output is committed."""
import math
import struct
import zlib

N = 48


def pixel(x, y):
    cx, cy, r_out, r_in = 19.0, 19.0, 15.5, 12.0
    px, py = x + 0.5, y + 0.5
    d = math.hypot(px - cx, py - cy)
    # handle: a thick line from the rim towards the lower right corner
    t = ((px - cx) + (py - cy)) / 2.0
    off = abs((px - cx) - (py - cy)) / math.sqrt(2.0)
    if 12.5 < t < 26.0 and off < 3.2 and d > r_out - 1:
        return (60, 40, 30, 255)
    if r_in <= d <= r_out:
        return (40, 60, 120, 255)
    if d < r_in:
        # the enlarged pixels seen through the glass
        cell = (int(px) // 6 + int(py) // 6) % 2
        return (255, 200, 40, 255) if cell else (240, 90, 60, 255)
    return (0, 0, 0, 0)


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


with open("glimra.png", "wb") as f:
    f.write(png(N, N, [[pixel(x, y) for x in range(N)] for y in range(N)]))
