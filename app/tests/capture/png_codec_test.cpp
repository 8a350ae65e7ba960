#include "capture/png_codec.h"

#include <gtest/gtest.h>

#include "png_decode.h"

namespace tavimor {
namespace {

RgbaImage patterned(uint32_t width, uint32_t height) {
  RgbaImage img{width, height, PixelBytes(size_t{width} * height * 4)};
  for (size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  return img;
}

// Encoded one after another, so buffers kept from a larger image must not leak
// into a smaller one and the other way round.
TEST(EncodePng, DecodesToTheSamePixelsAndSize) {
  const RgbaImage fixture = testing::fixture_image("desktop_1920x1080.png");
  ASSERT_EQ(fixture.width, 1920u);
  RgbaImage translucent{2, 2, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40}};
  const RgbaImage cases[] = {patterned(1, 1), translucent, patterned(257, 33), fixture, patterned(3, 500),
                             patterned(640, 2)};
  for (const RgbaImage& image : cases) {
    SCOPED_TRACE(std::to_string(image.width) + "x" + std::to_string(image.height));
    auto png = encode_png(image);
    ASSERT_TRUE(png.ok()) << png.error();
    const auto decoded = testing::decode_png(*png);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->bit_depth, 8);
    EXPECT_EQ(decoded->color_type, 6);  // truecolour with alpha
    EXPECT_EQ(decoded->image.width, image.width);
    EXPECT_EQ(decoded->image.height, image.height);
    EXPECT_TRUE(decoded->image.pixels == image.pixels);
  }
}

// A large image is compressed in bands on several threads and joined into
// one stream: every band boundary must decode seamlessly, the rows above it
// included (the "up" filter reaches into the band before), and the checksum
// must cover all of them. Images too small for a band of their own stay whole.
TEST(EncodePng, BandsOnSeveralThreadsDecodeToTheSameImage) {
  const RgbaImage fixture = testing::fixture_image("desktop_1920x1080.png");
  const RgbaImage cases[] = {fixture, patterned(1024, 1031), patterned(3, 500)};
  for (const RgbaImage& image : cases) {
    for (const unsigned workers : {1u, 2u, 7u, 64u}) {
      SCOPED_TRACE(std::to_string(image.width) + "x" + std::to_string(image.height) + " on " +
                   std::to_string(workers));
      auto png = encode_png(image, workers);
      ASSERT_TRUE(png.ok()) << png.error();
      const auto decoded = testing::decode_png(*png);
      ASSERT_TRUE(decoded.has_value());
      EXPECT_TRUE(decoded->image.pixels == image.pixels);
    }
  }
}

TEST(EncodePng, RefusesImagesWithoutPixelsOrWithAWrongBuffer) {
  EXPECT_FALSE(encode_png(RgbaImage{}).ok());
  EXPECT_FALSE(encode_png(RgbaImage{0, 5, {}}).ok());
  EXPECT_FALSE(encode_png(RgbaImage{2, 2, PixelBytes(15)}).ok());
}

}  // namespace
}  // namespace tavimor
