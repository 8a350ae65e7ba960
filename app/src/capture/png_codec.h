#pragma once
// PNG encoding of RGBA images.
#include <cstdint>
#include <vector>

#include "platform/image.h"
#include "util/result.h"

namespace tavimor {

// A complete PNG file (8-bit RGBA, the image's size) in memory. Tuned for
// speed on screen content: "up" row filters and fast deflate, a large image
// compressed in bands on the machine's cores. The call returns once done.
Result<std::vector<uint8_t>> encode_png(const RgbaImage& image);
// The same on at most `workers` threads, the caller's included.
Result<std::vector<uint8_t>> encode_png(const RgbaImage& image, unsigned workers);

}  // namespace tavimor
