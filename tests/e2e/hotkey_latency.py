#!/usr/bin/env python3
"""Presses a key combination with XTEST and measures how long it takes until a
screen pixel shows an expected colour.

  hotkey_latency.py KEYS X Y R G B [TOLERANCE=4] [TIMEOUT_S=5] [STALE_R STALE_G STALE_B]

KEYS is a '+'-joined list of keysym names (ctrl+shift+s), or - to press
nothing and only watch the pixel. Prints the time in
milliseconds from the key press to the first poll that sees the colour
(within TOLERANCE per channel); exits 1 on a time-out. With a STALE colour,
a second word "stale" follows when some poll before saw that colour (a
picture that should not have been shown). Uses only libX11 and
libXtst through ctypes.
"""
import ctypes
import ctypes.util
import sys
import time

from xlib_ctypes import load_x11, pixel_reader

x11 = load_x11()
xtst = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xtst") or "libXtst.so.6")

x11.XFlush.argtypes = [ctypes.c_void_p]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

ALIASES = {"ctrl": "Control_L", "shift": "Shift_L", "alt": "Alt_L", "super": "Super_L"}


def main(argv):
    if len(argv) < 7:
        print(__doc__, file=sys.stderr)
        return 2
    keys = [] if argv[1] == "-" else [ALIASES.get(k.lower(), k) for k in argv[1].split("+")]
    x, y = int(argv[2]), int(argv[3])
    want = tuple(int(v) for v in argv[4:7])
    tol = int(argv[7]) if len(argv) > 7 else 4
    timeout = float(argv[8]) if len(argv) > 8 else 5.0
    stale = tuple(int(v) for v in argv[9:12]) if len(argv) > 11 else None
    seen_stale = False

    dpy = x11.XOpenDisplay(None)
    if not dpy:
        print("cannot open display", file=sys.stderr)
        return 2
    codes = [x11.XKeysymToKeycode(dpy, x11.XStringToKeysym(k.encode())) for k in keys]
    read_pixel = pixel_reader(x11, dpy)

    for code in codes:
        xtst.XTestFakeKeyEvent(dpy, code, 1, 0)
    x11.XSync(dpy, 0)
    t0 = time.monotonic()
    for code in reversed(codes):
        xtst.XTestFakeKeyEvent(dpy, code, 0, 0)
    x11.XSync(dpy, 0)

    last = None
    while time.monotonic() - t0 < timeout:
        last = read_pixel(x, y)
        if all(abs(a - b) <= tol for a, b in zip(last, want)):
            print(f"{(time.monotonic() - t0) * 1000:.1f}" + (" stale" if seen_stale else ""))
            return 0
        if stale and all(abs(a - b) <= tol for a, b in zip(last, stale)):
            seen_stale = True
        time.sleep(0.002)
    print(f"time-out: pixel at {x},{y} is {last}, wanted {want}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
