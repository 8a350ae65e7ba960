#include "framework/window_backdrop.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

#include <cairo-xlib.h>
#include <gdk/gdkx.h>

#include "platform/bgrx_pixels.h"
#include "util/huge_pages.h"

namespace tavimor {

WindowBackdrop::~WindowBackdrop() { clear(); }

namespace {

// At most this many threads share a full-screen conversion (and the first
// touch of its new memory); the selector waits for it before it shows.
constexpr unsigned kMaxConvertThreads = 4;

}  // namespace

void WindowBackdrop::set(const RgbaImage& image) {
  clear();
  const size_t count = size_t{image.width} * image.height;
  if (count == 0 || image.pixels.size() < count * 4) return;
  pixels_ = HugeBuffer(count * 4);
  const uint8_t* in = image.pixels.data();
  uint8_t* out = pixels_.get();
  const size_t stride = size_t{image.width} * 4;
  const uint32_t width = image.width;
  // Cairo's 32-bit pixels, in bands of rows, one band a thread.
  const auto convert = [in, out, stride, width](uint32_t first, uint32_t rows) {
    rgba_to_bgra_opaque(in + first * stride, stride, out + first * stride, stride, width, rows);
  };
  const unsigned parts = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxConvertThreads);
  const uint32_t band = (image.height + parts - 1) / parts;
  std::vector<std::thread> helpers;
  for (uint32_t first = band; first < image.height; first += band) {
    const uint32_t rows = std::min(band, image.height - first);
    try {
      helpers.emplace_back(convert, first, rows);
    } catch (const std::system_error&) {
      convert(first, rows);  // no thread to be had: done here
    }
  }
  convert(0, std::min(band, image.height));
  for (auto& helper : helpers) helper.join();
  width_ = image.width;
  height_ = image.height;
  surface_ = cairo_image_surface_create_for_data(out, CAIRO_FORMAT_ARGB32, static_cast<int>(width_),
                                                 static_cast<int>(height_), static_cast<int>(width_ * 4));
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) clear();
}

void WindowBackdrop::clear() {
  if (surface_ != nullptr) {
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
  }
  pixels_.reset();
  width_ = height_ = 0;
}

bool WindowBackdrop::rgb_at(uint32_t x, uint32_t y, uint8_t rgb[3]) const {
  if (surface_ == nullptr || x >= width_ || y >= height_) return false;
  const uint8_t* p = pixels_.get() + (size_t{y} * width_ + x) * 4;  // B, G, R, A
  rgb[0] = p[2];
  rgb[1] = p[1];
  rgb[2] = p[0];
  return true;
}

void WindowBackdrop::paint(cairo_t* cr, int width, int height) const {
  if (surface_ == nullptr || width <= 0 || height <= 0) return;
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  if (static_cast<uint32_t>(width) != width_ || static_cast<uint32_t>(height) != height_) {
    // Stretched like the page stretches its still, aspect ratio not kept.
    cairo_scale(cr, static_cast<double>(width) / width_, static_cast<double>(height) / height_);
    cairo_set_source_surface(cr, surface_, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  } else {
    cairo_set_source_surface(cr, surface_, 0, 0);
  }
  cairo_paint(cr);
  cairo_restore(cr);
}

// The picture goes to the window as plain image requests over the display
// connection. Cairo would send it through a shared-memory pool, and the first
// time it makes one (256 MiB for a 4K still, first touched by both the
// program and the X server) the first showing after a start took about twice
// as long as the next ones. Only for a picture of the window's size, on a
// true-colour visual in the byte order of cairo's pixels.
bool WindowBackdrop::put_image(GdkWindow* window, int width, int height) const {
  if (static_cast<uint32_t>(width) != width_ || static_cast<uint32_t>(height) != height_) return false;
  Visual* visual = GDK_VISUAL_XVISUAL(gdk_window_get_visual(window));
  const int depth = gdk_visual_get_depth(gdk_window_get_visual(window));
  if ((depth != 24 && depth != 32) || visual->red_mask != 0xff0000 || visual->green_mask != 0xff00 ||
      visual->blue_mask != 0xff) {
    return false;
  }
  Display* display = GDK_WINDOW_XDISPLAY(window);
  XImage* image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                               reinterpret_cast<char*>(pixels_.get()), width_, height_, 32, static_cast<int>(width_ * 4));
  if (image == nullptr) return false;
  if (image->byte_order != LSBFirst || image->bits_per_pixel != 32) {
    image->data = nullptr;
    XDestroyImage(image);
    return false;
  }
  // An error (the window gone meanwhile) costs this paint, not the program.
  GdkDisplay* gdk_display = gdk_window_get_display(window);
  gdk_x11_display_error_trap_push(gdk_display);
  GC gc = XCreateGC(display, GDK_WINDOW_XID(window), 0, nullptr);
  XPutImage(display, GDK_WINDOW_XID(window), gc, image, 0, 0, 0, 0, width_, height_);  // split by Xlib as needed
  XFreeGC(display, gc);
  gdk_x11_display_error_trap_pop_ignored(gdk_display);
  image->data = nullptr;  // the pixels stay ours
  XDestroyImage(image);
  return true;
}

void WindowBackdrop::paint_now(GdkWindow* window, double shade) const {
  if (surface_ == nullptr || window == nullptr || !GDK_IS_X11_WINDOW(window)) return;
  const int width = gdk_window_get_width(window);
  const int height = gdk_window_get_height(window);
  Display* display = GDK_WINDOW_XDISPLAY(window);
  cairo_surface_t* target = cairo_xlib_surface_create(display, GDK_WINDOW_XID(window),
                                                      GDK_VISUAL_XVISUAL(gdk_window_get_visual(window)), width, height);
  cairo_t* cr = cairo_create(target);
  if (!put_image(window, width, height)) paint(cr, width, height);
  if (shade > 0) {
    cairo_set_source_rgba(cr, 0, 0, 0, shade);
    cairo_paint(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(target);
  cairo_surface_destroy(target);
}

}  // namespace tavimor
