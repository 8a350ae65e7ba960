#include "framework/window_backdrop.h"

#include <utility>

#include "platform/bgrx_pixels.h"

namespace tavimor {

WindowBackdrop::~WindowBackdrop() {
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

void WindowBackdrop::set(RgbaImage image) {
  (void)take();
  const size_t pixels = size_t{image.width} * image.height;
  if (pixels == 0 || image.pixels.size() < pixels * 4) return;
  image_ = std::move(image);
  rgba_to_bgra_opaque(image_.pixels.data(), pixels);
  surface_ = cairo_image_surface_create_for_data(image_.pixels.data(), CAIRO_FORMAT_ARGB32,
                                                 static_cast<int>(image_.width), static_cast<int>(image_.height),
                                                 static_cast<int>(image_.width * 4));
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) (void)take();
}

RgbaImage WindowBackdrop::take() {
  if (surface_ != nullptr) {
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
  }
  return std::exchange(image_, {});
}

void WindowBackdrop::paint(cairo_t* cr, int width, int height) const {
  if (surface_ == nullptr || width <= 0 || height <= 0) return;
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  if (static_cast<uint32_t>(width) != image_.width || static_cast<uint32_t>(height) != image_.height) {
    // Stretched like the page stretches its still, aspect ratio not kept.
    cairo_scale(cr, static_cast<double>(width) / image_.width, static_cast<double>(height) / image_.height);
    cairo_set_source_surface(cr, surface_, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  } else {
    cairo_set_source_surface(cr, surface_, 0, 0);
  }
  cairo_paint(cr);
  cairo_restore(cr);
}

}  // namespace tavimor
