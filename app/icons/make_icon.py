#!/usr/bin/env python3
"""Draws the application icon: opaque, a light-blue selection mark (four
corner brackets around a dot) on the dark background #14161a.

Writes icon.png (32 x 32, compiled into the program) beside this script, and
the desktop theme's copies under data/icons/hicolor of the repository: PNGs at
the usual sizes and one SVG. The mark is laid out on a 32-unit grid; the 32 x 32
picture samples each pixel's centre, the other sizes average 8 x 8 samples per
pixel."""
import os
import struct
import zlib

GRID = 32
BACK = (0x14, 0x16, 0x1A, 0xFF)
MARK = (0x6C, 0xB8, 0xFF, 0xFF)
THEME_SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)
APP_ID = "com.tavimor.app"

# Corner brackets as rectangles (x0, y0, x1, y1) on the grid, and the dot.
LO, HI, ARM, THICK = 5, 27, 8, 2
DOT = (16.0, 16.0, 4.2)


def bracket_rects():
    rects = []
    for left in (True, False):
        for top in (True, False):
            x_arm = LO if left else HI - ARM  # where the arms start
            y_arm = LO if top else HI - ARM
            x_bar = LO if left else HI - THICK  # where the bars along the edges start
            y_bar = LO if top else HI - THICK
            rects.append((x_arm, y_bar, x_arm + ARM, y_bar + THICK))  # horizontal arm
            rects.append((x_bar, y_arm, x_bar + THICK, y_arm + ARM))  # vertical arm
    return rects


RECTS = bracket_rects()


def mark_at(gx, gy):
    """Whether the point (gx, gy) of the grid lies on the mark."""
    for x0, y0, x1, y1 in RECTS:
        if x0 <= gx < x1 and y0 <= gy < y1:
            return True
    cx, cy, r = DOT
    return (gx - cx) ** 2 + (gy - cy) ** 2 <= r * r


def draw(size):
    if size == GRID:
        return [[MARK if mark_at(x + 0.5, y + 0.5) else BACK for x in range(size)] for y in range(size)]
    n = 8
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            hits = 0
            for sy in range(n):
                for sx in range(n):
                    gx = (x + (sx + 0.5) / n) * GRID / size
                    gy = (y + (sy + 0.5) / n) * GRID / size
                    hits += mark_at(gx, gy)
            a = hits / (n * n)
            row.append(tuple(round(b + (m - b) * a) for b, m in zip(BACK[:3], MARK[:3])) + (0xFF,))
        rows.append(row)
    return rows


def png(pixels):
    size = len(pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def svg():
    hexcol = lambda c: "#%02x%02x%02x" % c[:3]
    parts = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{GRID}" height="{GRID}" viewBox="0 0 {GRID} {GRID}">',
        f'  <rect width="{GRID}" height="{GRID}" fill="{hexcol(BACK)}"/>',
        f'  <g fill="{hexcol(MARK)}">',
    ]
    for x0, y0, x1, y1 in RECTS:
        parts.append(f'    <rect x="{x0}" y="{y0}" width="{x1 - x0}" height="{y1 - y0}"/>')
    cx, cy, r = DOT
    parts.append(f'    <circle cx="{cx:g}" cy="{cy:g}" r="{r:g}"/>')
    parts += ["  </g>", "</svg>", ""]
    return "\n".join(parts)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


here = os.path.dirname(os.path.abspath(__file__))
theme = os.path.join(here, "..", "..", "data", "icons", "hicolor")
write(os.path.join(here, "icon.png"), png(draw(GRID)))
for s in THEME_SIZES:
    write(os.path.join(theme, f"{s}x{s}", "apps", f"{APP_ID}.png"), png(draw(s)))
write(os.path.join(theme, "scalable", "apps", f"{APP_ID}.svg"), svg().encode())
