#!/usr/bin/env python3
"""Draws the application icon: 32 x 32, opaque, a light-blue selection mark
(four corner brackets around a dot) on the dark background #14161a.
Writes icon.png beside this script."""
import os
import struct
import zlib

SIZE = 32
BACK = (0x14, 0x16, 0x1A, 0xFF)
MARK = (0x6C, 0xB8, 0xFF, 0xFF)


def mark_at(x, y):
    lo, hi, arm, thick = 5, 26, 8, 2
    for cx, dx in ((lo, 1), (hi, -1)):
        for cy, dy in ((lo, 1), (hi, -1)):
            # Horizontal and vertical arm of the bracket at this corner.
            rx = x - cx if dx > 0 else cx - x
            ry = y - cy if dy > 0 else cy - y
            if 0 <= rx < arm and 0 <= ry < thick:
                return True
            if 0 <= ry < arm and 0 <= rx < thick:
                return True
    # The dot in the middle.
    return (x - 15.5) ** 2 + (y - 15.5) ** 2 <= 4.2 ** 2


def png(pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


rows = [[MARK if mark_at(x, y) else BACK for x in range(SIZE)] for y in range(SIZE)]
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "icon.png"), "wb") as f:
    f.write(png(rows))
