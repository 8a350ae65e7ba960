#pragma once
// PNG encoding of RGBA images.
#include <cstdint>
#include <vector>

#include "platform/image.h"
#include "util/result.h"

namespace tavimor {

Result<std::vector<uint8_t>> encode_png(const RgbaImage& image);

}  // namespace tavimor
