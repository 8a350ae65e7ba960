#!/usr/bin/env python3
"""Another X client that holds a key combination: grabs it on the root window
(with and without CapsLock), prints "grabbed" or "refused", then keeps the
grab until its standard input closes.

  xgrabkey.py KEYSYM [MODIFIER...]      modifiers: shift control alt
"""
import ctypes
import sys

from xlib_ctypes import load_x11

MASKS = {"shift": 1, "control": 4, "alt": 8}
LOCK = 2


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    x = load_x11()
    x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong,
                           ctypes.c_int, ctypes.c_int, ctypes.c_int]

    errors = []
    handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
    handler = handler_type(lambda display, event: errors.append(1) or 0)
    x.XSetErrorHandler(handler)

    display = x.XOpenDisplay(None)
    if not display:
        print("no display", file=sys.stderr)
        return 1
    root = x.XDefaultRootWindow(display)
    keycode = x.XKeysymToKeycode(display, x.XStringToKeysym(sys.argv[1].encode()))
    mask = 0
    for name in sys.argv[2:]:
        mask |= MASKS[name]
    for m in (mask, mask | LOCK):
        x.XGrabKey(display, keycode, m, root, 0, 1, 1)
    x.XSync(display, 0)
    print("refused" if errors else "grabbed", flush=True)
    sys.stdin.read()
    return 0


if __name__ == "__main__":
    sys.exit(main())
