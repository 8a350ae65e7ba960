#include "platform/bgrx_pixels.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace tavimor {
namespace {

// Widths around the vector lengths the compiler may pick, with padded strides,
// so a loop that reads or writes past a row shows up (under ASan too).
TEST(ScreenPixels, ReorderToOpaqueRgbaRowByRow) {
  for (uint32_t width : {1u, 3u, 4u, 8u, 17u, 64u, 77u}) {
    for (const bool big_endian : {false, true}) {
      SCOPED_TRACE("width " + std::to_string(width) + (big_endian ? " xrgb" : " bgrx"));
      const uint32_t rows = 3;
      const size_t src_stride = width * 4 + 8;
      const size_t dst_stride = width * 4 + 4;
      std::vector<uint8_t> src(src_stride * rows, 0xEE);
      for (uint32_t y = 0; y < rows; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
          uint8_t* p = &src[y * src_stride + x * 4];
          const uint8_t r = static_cast<uint8_t>(x * 3 + y), g = static_cast<uint8_t>(x + 100),
                        b = static_cast<uint8_t>(200 - y);
          const uint8_t unused = 0x5A;  // never copied: the result is opaque
          if (big_endian) {
            p[0] = unused, p[1] = r, p[2] = g, p[3] = b;
          } else {
            p[0] = b, p[1] = g, p[2] = r, p[3] = unused;
          }
        }
      }
      std::vector<uint8_t> dst(dst_stride * rows, 0x11);
      (big_endian ? xrgb_to_rgba : bgrx_to_rgba)(src.data(), src_stride, dst.data(), dst_stride, width, rows);
      for (uint32_t y = 0; y < rows; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
          const uint8_t* p = &dst[y * dst_stride + x * 4];
          ASSERT_EQ(p[0], static_cast<uint8_t>(x * 3 + y));
          ASSERT_EQ(p[1], static_cast<uint8_t>(x + 100));
          ASSERT_EQ(p[2], static_cast<uint8_t>(200 - y));
          ASSERT_EQ(p[3], 0xFF);
        }
        for (size_t pad = width * 4; pad < dst_stride; ++pad) ASSERT_EQ(dst[y * dst_stride + pad], 0x11);
      }
    }
  }
}

// The copying form the other way round, with the same widths and padded
// strides: RGBA rows become cairo's blue, green, red and an opaque alpha.
TEST(ScreenPixels, RgbaRowsBecomeCairoByteOrderInACopy) {
  for (uint32_t width : {1u, 3u, 4u, 8u, 17u, 64u, 77u}) {
    SCOPED_TRACE("width " + std::to_string(width));
    const uint32_t rows = 3;
    const size_t src_stride = width * 4 + 8;
    const size_t dst_stride = width * 4 + 4;
    std::vector<uint8_t> src(src_stride * rows, 0xEE);
    for (uint32_t y = 0; y < rows; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        uint8_t* p = &src[y * src_stride + x * 4];
        p[0] = static_cast<uint8_t>(x * 3 + y), p[1] = static_cast<uint8_t>(x + 100),
        p[2] = static_cast<uint8_t>(200 - y), p[3] = 0x5A;  // alpha not copied: the result is opaque
      }
    }
    std::vector<uint8_t> dst(dst_stride * rows, 0x11);
    rgba_to_bgra_opaque(src.data(), src_stride, dst.data(), dst_stride, width, rows);
    for (uint32_t y = 0; y < rows; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const uint8_t* p = &dst[y * dst_stride + x * 4];
        ASSERT_EQ(p[0], static_cast<uint8_t>(200 - y));
        ASSERT_EQ(p[1], static_cast<uint8_t>(x + 100));
        ASSERT_EQ(p[2], static_cast<uint8_t>(x * 3 + y));
        ASSERT_EQ(p[3], 0xFF);
      }
      for (size_t pad = width * 4; pad < dst_stride; ++pad) ASSERT_EQ(dst[y * dst_stride + pad], 0x11);
    }
  }
}

// Cairo's 32-bit pixels on a little-endian machine: blue, green, red, alpha.
TEST(ScreenPixels, RgbaBecomesCairoByteOrderInPlace) {
  std::vector<uint8_t> pixels;
  for (uint32_t i = 0; i < 37; ++i) {
    const uint8_t v = static_cast<uint8_t>(i);
    pixels.insert(pixels.end(), {v, static_cast<uint8_t>(v + 1), static_cast<uint8_t>(v + 2), 0xFF});
  }
  pixels.insert(pixels.end(), {9, 9, 9, 9});  // past the count: untouched
  rgba_to_bgra_opaque(pixels.data(), 37);
  for (uint32_t i = 0; i < 37; ++i) {
    const uint8_t v = static_cast<uint8_t>(i);
    ASSERT_EQ(pixels[4 * i], v + 2);
    ASSERT_EQ(pixels[4 * i + 1], v + 1);
    ASSERT_EQ(pixels[4 * i + 2], v);
    ASSERT_EQ(pixels[4 * i + 3], 0xFF);
  }
  EXPECT_EQ(pixels[4 * 37], 9);
}

// 16-bit (RGB565) and 30-bit (10-10-10) pixels, in either byte order, come
// out as 8-bit channels: short channels repeat their high bits, long ones
// drop their low bits.
TEST(ScreenPixels, MaskedFormatsBecomeEightBitChannels) {
  struct Case {
    const char* name;
    unsigned bytes;
    ChannelMasks masks;
    uint32_t pixel;
    std::array<uint8_t, 3> rgb;
  };
  const ChannelMasks k565{0xF800, 0x07E0, 0x001F};
  const ChannelMasks k30{0x3FF00000, 0xFFC00, 0x3FF};
  const Case cases[] = {
      {"565 white", 2, k565, 0xFFFF, {255, 255, 255}},
      {"565 pure red", 2, k565, 0xF800, {255, 0, 0}},
      {"565 mid green", 2, k565, 0x0400, {0, 130, 0}},  // 100000 -> 10000010
      {"565 low blue", 2, k565, 0x0001, {0, 0, 8}},     // 00001 -> 00001000
      {"30-bit white", 4, k30, 0x3FFFFFFF, {255, 255, 255}},
      {"30-bit colour", 4, k30, (0x200u << 20) | (0x0FFu << 10) | 0x3FCu, {128, 63, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(masked_format_supported(c.bytes, c.masks));
    for (const bool big : {false, true}) {
      std::vector<uint8_t> src(c.bytes * 2);
      for (unsigned k = 0; k < c.bytes; ++k) {
        const uint8_t byte = static_cast<uint8_t>(c.pixel >> (8 * k));
        src[big ? c.bytes - 1 - k : k] = byte;  // the first pixel
        src[c.bytes + (big ? c.bytes - 1 - k : k)] = byte;
      }
      std::vector<uint8_t> dst(8, 0);
      masked_to_rgba(src.data(), src.size(), dst.data(), dst.size(), 2, 1, c.bytes, big, c.masks);
      for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(dst[4 * p], c.rgb[0]) << big;
        EXPECT_EQ(dst[4 * p + 1], c.rgb[1]) << big;
        EXPECT_EQ(dst[4 * p + 2], c.rgb[2]) << big;
        EXPECT_EQ(dst[4 * p + 3], 0xFF) << big;
      }
    }
  }
  EXPECT_FALSE(masked_format_supported(1, {0xE0, 0x1C, 0x03}));       // 8 bits a pixel
  EXPECT_FALSE(masked_format_supported(3, {0xFF0000, 0xFF00, 0xFF}));  // packed 24-bit
  EXPECT_FALSE(masked_format_supported(2, {0xF00F, 0x07E0, 0x0010}));  // a split mask
  EXPECT_FALSE(masked_format_supported(4, {0, 0xFF00, 0xFF}));         // no red
}

}  // namespace
}  // namespace tavimor
