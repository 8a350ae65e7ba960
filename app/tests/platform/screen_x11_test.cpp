// The X11 screen against real virtual X servers (Xvfb): one with MIT-SHM and
// RandR, one without either, so both capture paths and the monitor fallback
// run. Skipped where Xvfb is not installed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen_x11.h"
#include "virtual_x_server.h"

// Last: Xlib's macros (Status, None, ...) clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Status

namespace tavimor {
namespace {

constexpr uint32_t kWidth = 700;
constexpr uint32_t kHeight = 1000;  // more rows than one capture stripe holds

// Screen pixel (x, y) as RGBA.
void pattern(uint32_t x, uint32_t y, uint8_t out[4]) {
  out[0] = static_cast<uint8_t>(x * 3 + y);
  out[1] = static_cast<uint8_t>(y * 7);
  out[2] = static_cast<uint8_t>(x ^ (y >> 2));
  out[3] = 0xff;
}

// A virtual X server whose root window shows the pattern.
class Xvfb {
 public:
  explicit Xvfb(const std::vector<std::string>& extra) : server_(kWidth, kHeight, extra) {
    RgbaImage image{kWidth, kHeight, PixelBytes(size_t{kWidth} * kHeight * 4)};
    for (uint32_t y = 0; y < kHeight; ++y) {
      for (uint32_t x = 0; x < kWidth; ++x) pattern(x, y, &image.pixels[(size_t{y} * kWidth + x) * 4]);
    }
    server_.show(image);
  }
  Display* display() const { return server_.display(); }

 private:
  testing::VirtualXServer server_;
};

// The monitor's pixels as the screen shows them; black beyond the screen.
RgbaImage expected(const Monitor& m) {
  RgbaImage img{m.width, m.height, PixelBytes(size_t{m.width} * m.height * 4)};
  for (uint32_t y = 0; y < m.height; ++y) {
    for (uint32_t x = 0; x < m.width; ++x) {
      uint8_t* p = &img.pixels[(size_t{y} * m.width + x) * 4];
      const int64_t sx = int64_t{m.x} + x, sy = int64_t{m.y} + y;
      if (sx >= 0 && sy >= 0 && sx < kWidth && sy < kHeight) {
        pattern(static_cast<uint32_t>(sx), static_cast<uint32_t>(sy), p);
      } else {
        p[3] = 0xff;
      }
    }
  }
  return img;
}

void expect_captures(ScreenX11& screen) {
  const Monitor cases[] = {
      {0, 0, kWidth, kHeight},  // the whole screen, in several stripes
      {600, 900, 200, 200},     // reaches past the right and bottom edges
      {-50, -20, 100, 60},      // reaches past the left and top edges
      {0, 0, kWidth, kHeight},  // again, into the reused buffer
  };
  for (const Monitor& m : cases) {
    SCOPED_TRACE(std::to_string(m.x) + "," + std::to_string(m.y) + " " + std::to_string(m.width) + "x" +
                 std::to_string(m.height));
    auto image = screen.capture(m);
    ASSERT_TRUE(image.ok()) << image.error();
    EXPECT_EQ(image->width, m.width);
    EXPECT_EQ(image->height, m.height);
    EXPECT_TRUE(image->pixels == expected(m).pixels);
    screen.recycle(std::move(*image));
  }
  EXPECT_FALSE(screen.capture({int32_t{kWidth}, 0, 10, 10}).ok());  // wholly beyond the screen
  EXPECT_FALSE(screen.capture({0, 0, 0, 10}).ok());
}

using testing::have_xvfb;

TEST(ScreenX11, ListsTheRandrMonitorAndCapturesThroughSharedMemory) {
  if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed";
  Xvfb server({});
  ASSERT_NE(server.display(), nullptr);
  ScreenX11 screen([&] { return server.display(); });
  auto monitors = screen.monitors();
  ASSERT_TRUE(monitors.ok()) << monitors.error();
  ASSERT_EQ(monitors->size(), 1u);
  EXPECT_EQ((*monitors)[0].width, kWidth);
  EXPECT_EQ((*monitors)[0].height, kHeight);
  expect_captures(screen);
  // Readied at start: the shared buffer made for the first monitor serves
  // captures of every size.
  ScreenX11 prepared([&] { return server.display(); });
  prepared.prepare();
  expect_captures(prepared);
}

TEST(ScreenX11, FallsBackToTheRootWindowAndPlainGetImage) {
  if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed";
  Xvfb server({"-extension", "MIT-SHM", "-extension", "RANDR"});
  ASSERT_NE(server.display(), nullptr);
  ScreenX11 screen([&] { return server.display(); });
  auto monitors = screen.monitors();
  ASSERT_TRUE(monitors.ok()) << monitors.error();
  ASSERT_EQ(monitors->size(), 1u);
  EXPECT_EQ((*monitors)[0].x, 0);
  EXPECT_EQ((*monitors)[0].width, kWidth);
  EXPECT_EQ((*monitors)[0].height, kHeight);
  screen.prepare();  // nothing to ready without shared memory
  expect_captures(screen);
}

// 16-bit (RGB565) and 30-bit screens: the capture is the picture within
// the depth's precision (16-bit keeps the top 5 or 6 bits of each channel).
TEST(ScreenX11, CapturesSixteenAndThirtyBitScreens) {
  if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed";
  constexpr uint32_t kW = 64, kH = 40;
  RgbaImage picture{kW, kH, PixelBytes(size_t{kW} * kH * 4)};
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) pattern(x, y, &picture.pixels[(size_t{y} * kW + x) * 4]);
  }
  struct Case {
    int depth;
    int red_bits, green_bits, blue_bits;
  };
  for (const Case c : {Case{16, 5, 6, 5}, Case{30, 8, 8, 8}}) {
    SCOPED_TRACE(c.depth);
    testing::VirtualXServer server(kW, kH, {}, c.depth);
    ASSERT_NE(server.display(), nullptr);
    server.show(picture);
    ScreenX11 screen([&] { return server.display(); });
    auto image = screen.capture({0, 0, kW, kH});
    ASSERT_TRUE(image.ok()) << image.error();
    const auto kept = [](uint8_t v, int bits) {
      const unsigned top = v >> (8 - bits);
      unsigned out = 0;
      for (int filled = 0; filled < 8; filled += bits) out |= (top << (8 - bits)) >> filled;
      return static_cast<uint8_t>(out);
    };
    for (size_t i = 0; i < picture.pixels.size(); i += 4) {
      ASSERT_EQ(image->pixels[i], kept(picture.pixels[i], c.red_bits)) << i / 4;
      ASSERT_EQ(image->pixels[i + 1], kept(picture.pixels[i + 1], c.green_bits)) << i / 4;
      ASSERT_EQ(image->pixels[i + 2], kept(picture.pixels[i + 2], c.blue_bits)) << i / 4;
      ASSERT_EQ(image->pixels[i + 3], 0xFF);
    }
  }
}

TEST(ScreenX11, AnswersAnErrorWithoutADisplay) {
  ScreenX11 screen([] { return static_cast<Display*>(nullptr); });
  EXPECT_FALSE(screen.monitors().ok());
  EXPECT_FALSE(screen.capture({0, 0, 10, 10}).ok());
}

}  // namespace
}  // namespace tavimor
