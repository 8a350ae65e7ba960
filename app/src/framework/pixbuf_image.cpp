/*
 * Wraps RGBA pixels in a GdkPixbuf that keeps its own copy, so the source image may be freed
 * afterwards. The pixels must fill width * height * 4 bytes, because the row length passed on is
 * width * 4 with no padding.
 */
#include "framework/pixbuf_image.h"

namespace tavimor {

GdkPixbuf* pixbuf_from_image(const RgbaImage& image) {
  GBytes* bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                                static_cast<int>(image.height), static_cast<int>(image.width * 4));
  // The pixbuf holds its own reference to the bytes, so this one can go.
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace tavimor
