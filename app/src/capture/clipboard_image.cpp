/*
 * Builds an in-memory BMP with a V5 header from RGBA pixels and offers it to the clipboard next to
 * a PNG the caller has already encoded. The encoder answers an empty vector for an image it cannot
 * describe, and the copy treats that like an empty PNG: nothing is set and the caller gets an
 * error. So the clipboard is handed both formats or none.
 */
#include "capture/clipboard_image.h"

#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "util/log.h"

namespace tavimor {

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kV5HeaderSize = 124;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kLcsSrgb = 0x73524742;  // 'sRGB'
constexpr uint32_t kLcsGmImages = 4;
constexpr char kConvertFailed[] =
    "The image or the text that was about the be transferred to/from the clipboard could not be converted to the "
    "appropriate format.";

// A cursor over memory that the caller has sized: it checks no bounds. The header writes in
// encode_bmp_v5 must add up to exactly 14 + 124 = 138 bytes.
class LittleEndianWriter {
 public:
  explicit LittleEndianWriter(uint8_t* at) : at_(at) {}
  void u16(uint16_t v) { bytes(v, 2); }
  void u32(uint32_t v) { bytes(v, 4); }
  void i32(int32_t v) { bytes(static_cast<uint32_t>(v), 4); }
  void zeros(size_t n) {
    std::memset(at_, 0, n);
    at_ += n;
  }

 private:
  // Lowest byte first whatever the host's order: 0x4d42 becomes 0x42, 0x4d, the letters "BM".
  void bytes(uint32_t v, int n) {
    for (int i = 0; i < n; ++i) *at_++ = static_cast<uint8_t>(v >> (8 * i));
  }
  uint8_t* at_;
};

bool fits_bmp(const RgbaImage& image) {
  // Multiplied in 64 bits, since 65536 x 16384 x 4 is 2^32 and would wrap to 0 in 32.
  const uint64_t pixel_bytes = uint64_t{image.width} * image.height * 4;
  return image.width <= uint32_t{std::numeric_limits<int32_t>::max()} &&
         image.height <= uint32_t{std::numeric_limits<int32_t>::max()} &&
         pixel_bytes + kFileHeaderSize + kV5HeaderSize <= std::numeric_limits<uint32_t>::max() &&
         image.pixels.size() == pixel_bytes;
}

}  // namespace

std::vector<uint8_t> encode_bmp_v5(const RgbaImage& image) {
  if (!fits_bmp(image)) return {};
  // Cannot wrap: fits_bmp has bounded the product, and has bounded both sides for the int32_t
  // casts below.
  const uint32_t pixel_bytes = image.width * image.height * 4;
  const uint32_t offset = kFileHeaderSize + kV5HeaderSize;
  std::vector<uint8_t> bmp(size_t{offset} + pixel_bytes);
  LittleEndianWriter w(bmp.data());
  // File header.
  w.u16(0x4d42);  // "BM"
  w.u32(offset + pixel_bytes);
  w.u32(0);  // reserved
  w.u32(offset);
  // BITMAPV5HEADER.
  w.u32(kV5HeaderSize);
  w.i32(static_cast<int32_t>(image.width));
  w.i32(static_cast<int32_t>(image.height));  // positive: rows bottom-up
  w.u16(1);                                   // planes
  w.u16(32);                                  // bits per pixel
  w.u32(kBiBitfields);
  w.u32(pixel_bytes);
  w.i32(0);  // horizontal resolution
  w.i32(0);  // vertical resolution
  w.u32(0);  // colours used
  w.u32(0);  // important colours
  // Masks for red, green, blue and alpha in a little-endian 32-bit pixel, so the bytes lie in
  // memory as B, G, R, A.
  w.u32(0x00FF0000);
  w.u32(0x0000FF00);
  w.u32(0x000000FF);
  w.u32(0xFF000000);
  w.u32(kLcsSrgb);
  w.zeros(36 + 12);  // end points, then red, green and blue gamma
  w.u32(kLcsGmImages);
  w.u32(0);  // profile data
  w.u32(0);  // profile size
  w.u32(0);  // reserved

  const size_t stride = size_t{image.width} * 4;
  uint8_t* out = bmp.data() + offset;
  // The test comes before the decrement, so row runs from height - 1 down to 0, and a height of 0
  // copies nothing.
  for (uint32_t row = image.height; row-- > 0;) {
    const uint8_t* in = image.pixels.data() + row * stride;
    for (size_t i = 0; i < stride; i += 4) {
      out[i] = in[i + 2];
      out[i + 1] = in[i + 1];
      out[i + 2] = in[i];
      out[i + 3] = in[i + 3];
    }
    out += stride;
  }
  return bmp;
}

Status copy_image_to_clipboard(Clipboard& clipboard, const RgbaImage& image, std::vector<uint8_t> png) {
  Status result;
  std::vector<uint8_t> bmp = encode_bmp_v5(image);
  if (png.empty() || bmp.empty()) {
    result = err(kConvertFailed);
  } else {
    std::vector<ClipboardFormat> formats;
    formats.push_back({"image/png", std::move(png)});
    formats.push_back({"image/bmp", std::move(bmp)});
    result = clipboard.set(std::move(formats));
  }
  if (!result) log_line("clipboard copy failed: " + result.error());
  return result;
}

}  // namespace tavimor
