"""libX11 through ctypes for the end-to-end helper scripts, with the
prototypes they share declared once."""
import ctypes
import ctypes.util


def load_x11():
    """libX11 with the display, root window and keysym functions declared."""
    x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XStringToKeysym.restype = ctypes.c_ulong
    x.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x.XKeysymToKeycode.restype = ctypes.c_ubyte
    x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    return x


ALL_PLANES = 0xFFFFFFFF
Z_PIXMAP = 2


def pixel_reader(x11, dpy):
    """A function (x, y) -> (r, g, b) of the root window's pixel now; declares
    the image functions it needs on `x11` (from load_x11)."""
    x11.XGetImage.restype = ctypes.c_void_p
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XGetPixel.restype = ctypes.c_ulong
    x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    x11.XDestroyImage.argtypes = [ctypes.c_void_p]
    root = x11.XDefaultRootWindow(dpy)

    def pixel(x, y):
        img = x11.XGetImage(dpy, root, x, y, 1, 1, ALL_PLANES, Z_PIXMAP)
        value = x11.XGetPixel(img, 0, 0)
        x11.XDestroyImage(img)
        return (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF

    return pixel
