#pragma once
// Resizing an RGBA image (or a rectangle of one) with the triangle filter.
#include <cstddef>
#include <cstdint>

#include "platform/image.h"

namespace tavimor {

// A read-only rectangle of RGBA pixels inside a larger buffer.
struct RgbaView {
  const uint8_t* pixels = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  size_t stride = 0;  // bytes from one row to the next
};

RgbaView view_of(const RgbaImage& image);

// Separable triangle (bilinear) filter; each channel is filtered on its own.
// Shrinking widens the filter to the scale so every source pixel counts; the
// taps that fall outside the source are left out and the rest renormalised.
// A resize to the same size is a copy; an empty source gives transparent black.
RgbaImage resize_triangle(const RgbaView& source, uint32_t out_width, uint32_t out_height);

}  // namespace tavimor
