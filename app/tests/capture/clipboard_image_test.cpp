#include "capture/clipboard_image.h"

#include <gtest/gtest.h>

#include "fakes/fake_services.h"

namespace tavimor {
namespace {

// 2 x 2: top row red, half-transparent green; bottom row blue, clear white.
const RgbaImage kImage{2, 2, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 255, 255, 255, 0}};

TEST(EncodeBmpV5, WritesTheFileHeaderTheV5HeaderAndBottomUpBgraRows) {
  const std::vector<uint8_t> expected = {
      // BITMAPFILEHEADER: "BM", file size 154, reserved, pixels at 138.
      'B', 'M', 154, 0, 0, 0, 0, 0, 0, 0, 138, 0, 0, 0,
      // BITMAPV5HEADER
      124, 0, 0, 0,            // size
      2, 0, 0, 0,              // width
      2, 0, 0, 0,              // height, positive: bottom-up
      1, 0,                    // planes
      32, 0,                   // bits per pixel
      3, 0, 0, 0,              // BI_BITFIELDS
      16, 0, 0, 0,             // image size
      0, 0, 0, 0, 0, 0, 0, 0,  // resolution
      0, 0, 0, 0, 0, 0, 0, 0,  // colours used, important
      0, 0, 0xFF, 0,           // red mask
      0, 0xFF, 0, 0,           // green mask
      0xFF, 0, 0, 0,           // blue mask
      0, 0, 0, 0xFF,           // alpha mask
      'B', 'G', 'R', 's',      // LCS_sRGB
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // end points
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // gamma red, green, blue
      4, 0, 0, 0,                          // LCS_GM_IMAGES
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // profile data, size, reserved
      // Bottom row first, each pixel blue, green, red, alpha (not premultiplied).
      255, 0, 0, 255, 255, 255, 255, 0,
      0, 0, 255, 255, 0, 255, 0, 128};
  EXPECT_EQ(encode_bmp_v5(kImage), expected);
}

TEST(CopyImageToClipboard, OffersPngFirstAndBmpSecond) {
  fakes::FakeClipboard clipboard;
  const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 1, 2, 3};
  ASSERT_TRUE(copy_image_to_clipboard(clipboard, kImage, png).ok());
  ASSERT_EQ(clipboard.formats.size(), 2u);
  EXPECT_EQ(clipboard.formats[0].mime_type, "image/png");
  EXPECT_EQ(clipboard.formats[0].bytes, png);
  EXPECT_EQ(clipboard.formats[1].mime_type, "image/bmp");
  EXPECT_EQ(clipboard.formats[1].bytes, encode_bmp_v5(kImage));
}

TEST(CopyImageToClipboard, LogsAndAnswersTheClipboardsFailure) {
  fakes::FakeClipboard clipboard;
  clipboard.error = "The native clipboard is not accessible due to being held by another party.";
  ::testing::internal::CaptureStderr();
  const Status status = copy_image_to_clipboard(clipboard, kImage, {1, 2, 3});
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), *clipboard.error);
  EXPECT_EQ(log, "[tavimor] clipboard copy failed: " + *clipboard.error + "\n");
}

}  // namespace
}  // namespace tavimor
