#pragma once
// An RGBA image: 4 bytes per pixel, rows top to bottom, no padding.
#include <cstdint>
#include <vector>

#include "util/huge_pages.h"

namespace tavimor {

// Pixel bytes: full-screen buffers, kept in huge pages.
using PixelBytes = std::vector<uint8_t, HugePageAllocator<uint8_t>>;

struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  PixelBytes pixels;  // width * height * 4 bytes
};

}  // namespace tavimor
