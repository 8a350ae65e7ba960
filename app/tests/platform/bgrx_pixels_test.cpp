#include "platform/bgrx_pixels.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace tavimor {
namespace {

// Widths around the vector lengths the compiler may pick, with padded strides,
// so a loop that reads or writes past a row shows up (under ASan too).
constexpr uint32_t kWidths[] = {1, 3, 4, 8, 17, 64, 77};
constexpr uint32_t kRows = 3;
size_t src_stride(uint32_t width) { return width * 4 + 8; }
size_t dst_stride(uint32_t width) { return width * 4 + 4; }

// The colour of each pixel of the test rows: red, green, blue.
std::array<uint8_t, 3> colour_at(uint32_t x, uint32_t y) {
  return {static_cast<uint8_t>(x * 3 + y), static_cast<uint8_t>(x + 100), static_cast<uint8_t>(200 - y)};
}

// Source rows in some byte order: `put` writes one pixel of the colour; the
// fourth byte it writes is never copied, as the results are opaque.
template <typename Put>
std::vector<uint8_t> source_rows(uint32_t width, Put put) {
  std::vector<uint8_t> src(src_stride(width) * kRows, 0xEE);
  for (uint32_t y = 0; y < kRows; ++y) {
    for (uint32_t x = 0; x < width; ++x) put(&src[y * src_stride(width) + x * 4], colour_at(x, y));
  }
  return src;
}

// Each pixel holds its colour at the given byte positions (red, green, blue)
// and an opaque alpha in the fourth; the padding after each row is untouched.
void expect_opaque_rows(const std::vector<uint8_t>& dst, uint32_t width, std::array<size_t, 3> at) {
  const size_t alpha = 6 - at[0] - at[1] - at[2];
  for (uint32_t y = 0; y < kRows; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = &dst[y * dst_stride(width) + x * 4];
      const auto colour = colour_at(x, y);
      for (size_t c = 0; c < 3; ++c) ASSERT_EQ(p[at[c]], colour[c]) << "pixel " << x << ", " << y;
      ASSERT_EQ(p[alpha], 0xFF);
    }
    for (size_t pad = width * 4; pad < dst_stride(width); ++pad) ASSERT_EQ(dst[y * dst_stride(width) + pad], 0x11);
  }
}

TEST(ScreenPixels, ReorderToOpaqueRgbaRowByRow) {
  for (uint32_t width : kWidths) {
    for (const bool big_endian : {false, true}) {
      SCOPED_TRACE("width " + std::to_string(width) + (big_endian ? " xrgb" : " bgrx"));
      const std::vector<uint8_t> src = source_rows(width, [big_endian](uint8_t* p, std::array<uint8_t, 3> rgb) {
        const uint8_t unused = 0x5A;
        if (big_endian) {
          p[0] = unused, p[1] = rgb[0], p[2] = rgb[1], p[3] = rgb[2];
        } else {
          p[0] = rgb[2], p[1] = rgb[1], p[2] = rgb[0], p[3] = unused;
        }
      });
      std::vector<uint8_t> dst(dst_stride(width) * kRows, 0x11);
      (big_endian ? xrgb_to_rgba : bgrx_to_rgba)(src.data(), src_stride(width), dst.data(), dst_stride(width), width,
                                                  kRows);
      expect_opaque_rows(dst, width, {0, 1, 2});
    }
  }
}

// The swap the other way round, with the same widths and padded
// strides: RGBA rows become cairo's blue, green, red and an opaque alpha.
TEST(ScreenPixels, RgbaRowsBecomeCairoByteOrderInACopy) {
  for (uint32_t width : kWidths) {
    SCOPED_TRACE("width " + std::to_string(width));
    const std::vector<uint8_t> src = source_rows(width, [](uint8_t* p, std::array<uint8_t, 3> rgb) {
      p[0] = rgb[0], p[1] = rgb[1], p[2] = rgb[2], p[3] = 0x5A;
    });
    std::vector<uint8_t> dst(dst_stride(width) * kRows, 0x11);
    rgba_to_bgra_opaque(src.data(), src_stride(width), dst.data(), dst_stride(width), width, kRows);
    expect_opaque_rows(dst, width, {2, 1, 0});
  }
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
