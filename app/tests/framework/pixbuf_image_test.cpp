#include "framework/pixbuf_image.h"

#include <gtest/gtest.h>

namespace tavimor {
namespace {

// An odd width, so a row of the image is no multiple of a padded pixbuf row.
TEST(PixbufImage, HoldsEveryPixelWithItsAlpha) {
  constexpr uint32_t kW = 3, kH = 2;
  RgbaImage image{kW, kH, PixelBytes(size_t{kW} * kH * 4)};
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint8_t>(i * 7 + 1);

  GdkPixbuf* pixbuf = pixbuf_from_image(image);
  image.pixels.assign(image.pixels.size(), 0);  // the pixbuf holds a copy
  ASSERT_NE(pixbuf, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), int{kW});
  EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), int{kH});
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf));
  const auto stride = static_cast<size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  const guchar* px = gdk_pixbuf_read_pixels(pixbuf);
  for (size_t y = 0; y < kH; ++y) {
    for (size_t b = 0; b < kW * 4; ++b) {
      EXPECT_EQ(px[y * stride + b], static_cast<uint8_t>((y * kW * 4 + b) * 7 + 1)) << y << "," << b;
    }
  }
  g_object_unref(pixbuf);
}

}  // namespace
}  // namespace tavimor
