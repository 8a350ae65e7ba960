#include "framework/window_backdrop.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include <cairo-xlib.h>
#include <gdk/gdkx.h>

namespace tavimor {

WindowBackdrop::~WindowBackdrop() { clear(); }

namespace {

// RGBA bytes to cairo's opaque ARGB32, which is B, G, R, A in memory on this
// little-endian platform.
void to_cairo_order(const uint8_t* in, uint8_t* out, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i) {
    uint32_t v;
    std::memcpy(&v, in + i * 4, 4);
    const uint32_t bgra = ((v & 0xffu) << 16) | (v & 0xff00u) | ((v >> 16) & 0xffu) | 0xff000000u;
    std::memcpy(out + i * 4, &bgra, 4);
  }
}

// At most this many threads share a full-screen conversion (and the first
// touch of its new memory); the selector waits for it before it shows.
constexpr unsigned kMaxConvertThreads = 4;

}  // namespace

void WindowBackdrop::set(const RgbaImage& image) {
  clear();
  const size_t count = size_t{image.width} * image.height;
  if (count == 0 || image.pixels.size() < count * 4) return;
  pixels_ = std::make_unique_for_overwrite<uint8_t[]>(count * 4);
  const uint8_t* in = image.pixels.data();
  uint8_t* out = pixels_.get();
  const unsigned parts = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxConvertThreads);
  const size_t share = (count + parts - 1) / parts;
  std::vector<std::thread> helpers;
  for (size_t at = share; at < count; at += share) {
    const size_t n = std::min(share, count - at);
    try {
      helpers.emplace_back([in, out, at, n] { to_cairo_order(in + at * 4, out + at * 4, n); });
    } catch (const std::system_error&) {
      to_cairo_order(in + at * 4, out + at * 4, n);  // no thread to be had: done here
    }
  }
  to_cairo_order(in, out, std::min(share, count));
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

void WindowBackdrop::paint_now(GdkWindow* window, double shade) const {
  if (surface_ == nullptr || window == nullptr || !GDK_IS_X11_WINDOW(window)) return;
  const int width = gdk_window_get_width(window);
  const int height = gdk_window_get_height(window);
  Display* display = GDK_WINDOW_XDISPLAY(window);
  cairo_surface_t* target = cairo_xlib_surface_create(display, GDK_WINDOW_XID(window),
                                                      GDK_VISUAL_XVISUAL(gdk_window_get_visual(window)), width, height);
  cairo_t* cr = cairo_create(target);
  paint(cr, width, height);
  if (shade > 0) {
    cairo_set_source_rgba(cr, 0, 0, 0, shade);
    cairo_paint(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(target);
  cairo_surface_destroy(target);
}

}  // namespace tavimor
