#pragma once
// Putting an image on the clipboard as image/png and image/bmp (BITMAPV5HEADER).
#include <cstdint>
#include <span>
#include <vector>

#include "platform/clipboard.h"
#include "platform/image.h"
#include "util/result.h"

namespace tavimor {

// The BMP file form offered as image/bmp: 124-byte V5 header, bottom-up BGRA rows.
std::vector<uint8_t> encode_bmp_v5(const RgbaImage& image);

// Offers `png` (the image's PNG bytes, already encoded) and the BMP form.
// A failure is logged as "[tavimor] clipboard copy failed: {}" and answered.
Status copy_image_to_clipboard(Clipboard& clipboard, const RgbaImage& image, std::vector<uint8_t> png);

}  // namespace tavimor
