#include "platform/bgrx_pixels.h"

#include <cstring>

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

void rgba_to_bgra_opaque(uint8_t* pixels, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    uint8_t* p = pixels + 4 * i;
    const uint8_t r = p[0];
    p[0] = p[2];
    p[2] = r;
    p[3] = 0xff;
  }
}

}  // namespace tavimor
