#!/usr/bin/env python3
"""Watches one screen pixel for a while and reports every colour it showed
that is not the expected one.

  pixel_steady.py X Y R G B [TOLERANCE=4] [SECONDS=1.5]

Polls about every 2 ms. Prints nothing and exits 0 when every poll saw the
colour (within TOLERANCE per channel); otherwise prints each other colour
seen once, in the order first seen, and exits 1. Uses only libX11 through
ctypes.
"""
import sys
import time

from xlib_ctypes import load_x11, pixel_reader

x11 = load_x11()


def main(argv):
    if len(argv) < 6:
        print(__doc__, file=sys.stderr)
        return 2
    x, y = int(argv[1]), int(argv[2])
    want = tuple(int(v) for v in argv[3:6])
    tol = int(argv[6]) if len(argv) > 6 else 4
    seconds = float(argv[7]) if len(argv) > 7 else 1.5
    dpy = x11.XOpenDisplay(None)
    if not dpy:
        print("cannot open display", file=sys.stderr)
        return 2
    pixel = pixel_reader(x11, dpy)
    others = []
    t0 = time.monotonic()
    while time.monotonic() - t0 < seconds:
        seen = pixel(x, y)
        if any(abs(a - b) > tol for a, b in zip(seen, want)) and seen not in others:
            others.append(seen)
        time.sleep(0.002)
    for colour in others:
        print(*colour)
    return 1 if others else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
