/*
 * Rewrites rows of screen pixels as four bytes each with an opaque last byte. Fixed 32-bit layouts
 * share one template whose parameters give the source byte for each output byte; other layouts go
 * through channel masks, first measured as shift and width and then used to cut each channel out
 * of the assembled pixel word.
 */
#include "platform/bgrx_pixels.h"

#include <cstring>
#include <initializer_list>

namespace tavimor {

namespace {

// Byte-wise moves in a loop the compiler turns into vector shuffles.
template <int R, int G, int B>
void convert_rows(const uint8_t* src, size_t src_stride, uint8_t* dst, size_t dst_stride, uint32_t width,
                  uint32_t rows) {
  for (uint32_t y = 0; y < rows; ++y) {
    const uint8_t* __restrict in = src + y * src_stride;
    uint8_t* __restrict out = dst + y * dst_stride;
    for (uint32_t x = 0; x < width; ++x) {
      out[4 * x + 0] = in[4 * x + R];
      out[4 * x + 1] = in[4 * x + G];
      out[4 * x + 2] = in[4 * x + B];
      out[4 * x + 3] = 0xff;
    }
  }
}

}  // namespace

void bgrx_to_rgba(const uint8_t* src, size_t src_stride, uint8_t* dst, size_t dst_stride, uint32_t width,
                  uint32_t rows) {
  convert_rows<2, 1, 0>(src, src_stride, dst, dst_stride, width, rows);
}

void xrgb_to_rgba(const uint8_t* src, size_t src_stride, uint8_t* dst, size_t dst_stride, uint32_t width,
                  uint32_t rows) {
  convert_rows<1, 2, 3>(src, src_stride, dst, dst_stride, width, rows);
}

namespace {

struct Channel {
  int shift = 0;
  int bits = 0;
};

// The position and width of a mask's one run of set bits; 0 bits when the
// mask is empty or has more than one run.
Channel channel_of(uint32_t mask) {
  if (mask == 0) return {};
  Channel c;
  while (((mask >> c.shift) & 1u) == 0) ++c.shift;
  while (c.shift + c.bits < 32 && ((mask >> (c.shift + c.bits)) & 1u) != 0) ++c.bits;
  // After the shift a single run equals 2^bits - 1. For 0xF0F0 the shift is 4 and bits is 4, but
  // 0xF0F is not 0xF, so the mask is refused. A full 32-bit run is handled apart because shifting
  // by 32 is undefined.
  if ((mask >> c.shift) != ((c.bits == 32 ? 0u : (1u << c.bits)) - 1u)) return {};
  return c;
}

// Needs 1 to 16 bits, as masked_format_supported() demands: with 0 bits the loop below would never
// advance.
uint8_t to_8_bits(uint32_t pixel, const Channel& c) {
  const uint32_t v = (pixel >> c.shift) & ((1u << c.bits) - 1u);
  if (c.bits >= 8) return static_cast<uint8_t>(v >> (c.bits - 8));
  // Repeat the high bits into the low ones: 5 bits 11111 become 11111111.
  uint32_t out = 0;
  // With 3 bits 101, the copies 10100000, 00010100 and 00000010 combine to 10110110.
  for (int filled = 0; filled < 8; filled += c.bits) out |= (v << (8 - c.bits)) >> filled;
  return static_cast<uint8_t>(out);
}

}  // namespace

bool masked_format_supported(unsigned bytes_per_pixel, const ChannelMasks& masks) {
  if (bytes_per_pixel != 2 && bytes_per_pixel != 4) return false;
  for (uint32_t m : {masks.red, masks.green, masks.blue}) {
    const Channel c = channel_of(m);
    if (c.bits == 0 || c.bits > 16 || c.shift + c.bits > static_cast<int>(bytes_per_pixel * 8)) return false;
  }
  return true;
}

void masked_to_rgba(const uint8_t* src, size_t src_stride, uint8_t* dst, size_t dst_stride, uint32_t width,
                    uint32_t rows, unsigned bytes_per_pixel, bool big_endian, const ChannelMasks& masks) {
  const Channel r = channel_of(masks.red), g = channel_of(masks.green), b = channel_of(masks.blue);
  for (uint32_t y = 0; y < rows; ++y) {
    const uint8_t* in = src + y * src_stride;
    uint8_t* out = dst + y * dst_stride;
    for (uint32_t x = 0; x < width; ++x, in += bytes_per_pixel, out += 4) {
      uint32_t pixel = 0;
      for (unsigned k = 0; k < bytes_per_pixel; ++k) {
        const unsigned byte = big_endian ? k : bytes_per_pixel - 1 - k;
        // The most significant byte goes in first. Little-endian bytes 00 F8 are read from the
        // last one back and give 0xF800, which is full red in RGB565.
        pixel = (pixel << 8) | in[byte];
      }
      out[0] = to_8_bits(pixel, r);
      out[1] = to_8_bits(pixel, g);
      out[2] = to_8_bits(pixel, b);
      out[3] = 0xff;
    }
  }
}

void rgba_to_bgra_opaque(const uint8_t* src, size_t src_stride, uint8_t* dst, size_t dst_stride, uint32_t width,
                         uint32_t rows) {
  // Swapping the first and third bytes is its own inverse, so the indices match bgrx_to_rgba().
  // The source alpha is ignored.
  convert_rows<2, 1, 0>(src, src_stride, dst, dst_stride, width, rows);
}

}  // namespace tavimor
