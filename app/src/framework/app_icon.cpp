// The application icon, compiled in as a PNG: decoded once at start for the
// windows and for the tray icon that copies it.
#include <cstring>

#include "framework/embedded_files.h"
#include "framework/gtk_app.h"

namespace tavimor {

// Turns the embedded PNG into tightly packed RGBA, or an error with the loader's message when
// decoding fails. gdk_pixbuf_add_alpha makes a new four-channel pixbuf whether or not the picture
// had alpha, so the loader, which owns the decoded one, can be released before the pixels are
// read. Rows are copied one by one because a pixbuf may pad them: a 32-pixel row takes 128 bytes
// in the result, whatever the source stride.
Result<RgbaImage> load_app_icon() {
  const std::string_view png = framework_resource("icon.png");
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return err("no PNG loader for the application icon");
  GError* error = nullptr;
  const bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), &error) &&
                  gdk_pixbuf_loader_close(loader, &error);
  if (!ok) {
    std::string text = error != nullptr ? error->message : "cannot decode the application icon";
    g_clear_error(&error);
    g_object_unref(loader);
    return err(text);
  }
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader);
  GdkPixbuf* rgba = gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0);
  g_object_unref(loader);
  RgbaImage image;
  image.width = static_cast<uint32_t>(gdk_pixbuf_get_width(rgba));
  image.height = static_cast<uint32_t>(gdk_pixbuf_get_height(rgba));
  image.pixels.resize(size_t{image.width} * image.height * 4);
  const auto stride = static_cast<size_t>(gdk_pixbuf_get_rowstride(rgba));
  const guchar* src = gdk_pixbuf_read_pixels(rgba);
  for (uint32_t y = 0; y < image.height; ++y) {
    std::memcpy(&image.pixels[size_t{y} * image.width * 4], src + y * stride, size_t{image.width} * 4);
  }
  g_object_unref(rgba);
  return image;
}

}  // namespace tavimor
