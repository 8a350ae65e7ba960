#pragma once
// Turning one RGBA frame into palette indices for a GIF image.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/image.h"

namespace tavimor {

struct IndexedFrame {
  std::vector<std::array<uint8_t, 3>> palette;  // 1..256 colours
  std::vector<uint8_t> indices;                 // one per pixel, rows top to bottom
  std::optional<uint8_t> transparent;           // palette index shown as transparent
};

// Pixels with any alpha become opaque; pixels with alpha 0 all take the
// transparent colour, the colour of the last of them in reading order.
// Up to 256 distinct colours give the exact palette, sorted by red, green,
// blue, alpha; more are reduced to 256 by NeuQuant with `sample_factor`.
IndexedFrame quantize_frame(const RgbaImage& frame, int sample_factor);

}  // namespace tavimor
