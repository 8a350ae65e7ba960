#pragma once
// An RGBA image: 4 bytes per pixel, rows top to bottom, no padding.
#include <cstdint>
#include <vector>

namespace tavimor {

struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4 bytes
};

}  // namespace tavimor
