/*
 * Checks resize_triangle against results that can be worked out by hand: a copy at equal size,
 * zeros for an empty source, an unchanged flat colour, and known numbers for single rows. Small
 * helpers build the sources, and the row tests look at the red channel alone.
 */
#include "capture/frame_resize.h"

#include <gtest/gtest.h>

#include <random>

namespace tavimor {
namespace {

RgbaImage noise(uint32_t w, uint32_t h, unsigned seed) {
  std::mt19937 rng(seed);
  RgbaImage img{w, h, PixelBytes(size_t{w} * h * 4)};
  for (auto& b : img.pixels) b = static_cast<uint8_t>(rng());
  return img;
}

// One channel of a row-vector image, the others 0.
RgbaImage row_of(std::vector<uint8_t> reds) {
  RgbaImage img{static_cast<uint32_t>(reds.size()), 1, PixelBytes(reds.size() * 4, 0)};
  for (size_t i = 0; i < reds.size(); ++i) img.pixels[i * 4] = reds[i];
  return img;
}

std::vector<uint8_t> reds(const RgbaImage& img) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < img.pixels.size(); i += 4) out.push_back(img.pixels[i]);
  return out;
}

TEST(FrameResize, SameSizeIsACopyOfTheViewedRectangle) {
  const RgbaImage big = noise(50, 40, 1);
  RgbaView v = view_of(big);
  // Only the start and the sides change; rows must still be read 200 bytes apart, as in the
  // 50-pixel-wide image.
  v.pixels += (7 * 50 + 5) * 4;  // the 20 x 13 rectangle at (5, 7)
  v.width = 20;
  v.height = 13;
  const RgbaImage out = resize_triangle(v, 20, 13);
  ASSERT_EQ(out.pixels.size(), 20u * 13 * 4);
  for (uint32_t y = 0; y < 13; ++y) {
    for (uint32_t x = 0; x < 20 * 4; ++x) {
      // Output rows are 20 * 4 = 80 bytes and source rows 50 * 4 = 200; the added 20 skips the 5
      // pixels left of the rectangle.
      ASSERT_EQ(out.pixels[y * 80 + x], big.pixels[(y + 7) * 200 + 20 + x]) << x / 4 << "," << y;
    }
  }
}

TEST(FrameResize, AnEmptySourceGivesTransparentBlack) {
  const RgbaImage src = noise(8, 8, 2);
  for (const auto& [w, h] : {std::pair{0u, 8u}, std::pair{8u, 0u}, std::pair{0u, 0u}}) {
    RgbaView v = view_of(src);
    v.width = w;
    v.height = h;
    const RgbaImage out = resize_triangle(v, 12, 10);
    EXPECT_EQ(out.width, 12u);
    EXPECT_EQ(out.height, 10u);
    EXPECT_EQ(out.pixels, PixelBytes(12 * 10 * 4, 0));
  }
}

TEST(FrameResize, AFlatColourStaysFlatAtAnySize) {
  struct Case {
    uint32_t w, h, out_w, out_h;
  };
  // Covers whole and uneven ratios, shrinking and enlarging. The comparison is exact, so filter
  // weights that sum to slightly less than one and turn 201 into 200 would fail.
  for (const Case c : {Case{1920, 1080, 480, 270}, Case{533, 100, 479, 90}, Case{3, 7, 2, 5}, Case{5, 3, 17, 11},
                       Case{1, 1, 10, 10}, Case{3000, 50, 480, 10}}) {
    RgbaImage src{c.w, c.h, {}};
    for (size_t i = 0; i < size_t{c.w} * c.h; ++i) src.pixels.insert(src.pixels.end(), {201, 3, 77, 255});
    const RgbaImage out = resize_triangle(view_of(src), c.out_w, c.out_h);
    ASSERT_EQ(out.pixels.size(), size_t{c.out_w} * c.out_h * 4);
    for (size_t i = 0; i < out.pixels.size(); i += 4) {
      ASSERT_EQ((std::array{out.pixels[i], out.pixels[i + 1], out.pixels[i + 2], out.pixels[i + 3]}),
                (std::array<uint8_t, 4>{201, 3, 77, 255}))
          << c.w << "x" << c.h << " -> " << c.out_w << "x" << c.out_h << " at " << i / 4;
    }
  }
}

TEST(FrameResize, EnlargingInterpolatesBetweenPixelCentres) {
  // The output centres fall at 0.25, 0.75, 1.25 and 1.75 in source pixels, whose own centres are
  // 0.5 and 1.5. The outer two take the edge colour; 0.75 is a quarter of the way, giving 50, and
  // 1.25 three quarters, giving 150.
  EXPECT_EQ(reds(resize_triangle(view_of(row_of({0, 200})), 4, 1)), (std::vector<uint8_t>{0, 50, 150, 200}));
}

TEST(FrameResize, ShrinkingAveragesEverySourcePixel) {
  // Stripes one pixel wide shrunk by 2 or 4 come out mid grey; sampling only
  // some source pixels would give black or white.
  std::vector<uint8_t> stripes;
  for (int i = 0; i < 64; ++i) stripes.push_back(i % 2 ? 255 : 0);
  for (const uint32_t out_w : {32u, 16u}) {
    const auto got = reds(resize_triangle(view_of(row_of(stripes)), out_w, 1));
    // The two end pixels are left out: the filter is cut off at the border there, so dark and
    // light stripes no longer weigh the same.
    for (size_t i = 1; i + 1 < got.size(); ++i) EXPECT_NEAR(got[i], 128, 1) << out_w << " wide, pixel " << i;
  }
}

}  // namespace
}  // namespace tavimor
