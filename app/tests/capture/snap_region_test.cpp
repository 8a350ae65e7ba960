/*
 * Checks the arithmetic that turns a selected desktop region into pixels of one monitor. The
 * centre of the region picks the monitor, the region is then clipped to that monitor and moved to
 * its own origin, and crop cuts the resulting rectangle out of the captured image. The cases sit
 * on edges, gaps and the limits of the integer types, where rounding or wrapping would give a
 * wrong rectangle.
 */
#include "capture/snap_region.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace tavimor {
namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr uint32_t kUMax = std::numeric_limits<uint32_t>::max();

// The right and bottom edges are exclusive: the first monitor holds x 0 to 1919, and x 1920
// already belongs to the second.
const std::vector<Monitor> kSideBySide{{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}};

struct Case {
  std::string name;
  std::vector<Monitor> monitors;
  int32_t x, y;
  uint32_t w, h;
  size_t chosen;
  std::optional<PixelRect> rect;  // on the chosen monitor, in its pixels
};

TEST(SnapRegion, ChoosesTheMonitorByCentreAndCropsTheRegionToIt) {
  // In the first case the centre is 1800 + 150 = 1950, on the second monitor, and clipping x
  // 1800..2099 to it leaves 180 columns from its x 0. With an odd width of 3 at 1919, half is 1
  // and the centre is 1920. The smallest values put the centre at -1, on no monitor, so the first
  // is taken, and the region covers it whole.
  const Case cases[] = {
      {"centre on the second monitor", kSideBySide, 1800, 100, 300, 200, 1, PixelRect{0, 100, 180, 200}},
      {"centre on the first monitor", kSideBySide, 1700, 100, 300, 200, 0, PixelRect{1700, 100, 220, 200}},
      {"centre on the shared edge belongs right", kSideBySide, 1820, 100, 200, 200, 1, PixelRect{0, 100, 100, 200}},
      {"odd width: half rounded down", kSideBySide, 1919, 0, 3, 3, 1, PixelRect{0, 0, 2, 3}},
      {"starts left of the chosen monitor", kSideBySide, 1820, 0, 300, 50, 1, PixelRect{0, 0, 200, 50}},
      {"bottom edge belongs to no monitor", kSideBySide, 10, 1000, 100, 160, 0, PixelRect{10, 1000, 100, 80}},
      {"monitor left of the primary", {{0, 0, 1920, 1080}, {-1920, -200, 1920, 1080}}, -100, -150, 50, 50, 1,
       PixelRect{1820, 50, 50, 50}},
      {"centre in a gap takes the first", {{0, 0, 1920, 1080}, {1920, 0, 1920, 600}}, 1900, 800, 100, 100, 0,
       PixelRect{1900, 800, 20, 100}},
      {"centre in a gap, region off the first", {{0, 0, 1920, 1080}, {1920, 0, 1920, 600}}, 1950, 800, 100, 100, 0,
       std::nullopt},
      {"monitor without a size holds no centre", {{0, 0, 0, 0}, {1920, 0, 1920, 1080}}, 100, 100, 10, 10, 0,
       std::nullopt},
      {"duplicated displays: list order decides", {{0, 0, 1920, 1080}, {0, 0, 1280, 720}}, 10, 10, 20, 20, 0,
       PixelRect{10, 10, 20, 20}},
      {"region beyond the desktop", kSideBySide, 5000, 5000, 10, 10, 0, std::nullopt},
      {"largest values do not wrap", kSideBySide, kMax, kMax, kUMax, kUMax, 0, std::nullopt},
      {"smallest values do not wrap", kSideBySide, kMin, kMin, kUMax, kUMax, 0, PixelRect{0, 0, 1920, 1080}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t chosen = choose_monitor(c.monitors, c.x, c.y, c.w, c.h);
    EXPECT_EQ(chosen, c.chosen);
    // Uses the index that was really returned, not the expected one, so both functions are tested
    // as a pair.
    const auto rect = region_on_monitor(c.monitors[chosen], c.x, c.y, c.w, c.h);
    // Stops here if just one side has a rectangle, because the lines below read both.
    ASSERT_EQ(rect.has_value(), c.rect.has_value());
    if (!rect) continue;
    EXPECT_EQ(rect->x, c.rect->x);
    EXPECT_EQ(rect->y, c.rect->y);
    EXPECT_EQ(rect->width, c.rect->width);
    EXPECT_EQ(rect->height, c.rect->height);
  }
}

TEST(SnapRegion, CropCopiesTheRectangleAndStaysOnTheImage) {
  RgbaImage image{5, 4, {}};
  // The first byte of a pixel is its index, y * 5 + x, so a copied pixel tells where it came from.
  for (uint8_t i = 0; i < 5 * 4; ++i) image.pixels.insert(image.pixels.end(), {i, static_cast<uint8_t>(i + 100), 7, 255});
  const RgbaImage inner = crop(image, {1, 2, 3, 2});
  ASSERT_EQ(inner.width, 3u);
  ASSERT_EQ(inner.height, 2u);
  // The crop starts at (1, 2), index 2 * 5 + 1 = 11. The next row begins five later, at 16.
  const std::vector<uint8_t> first_pixels = {11, 12, 13, 16, 17, 18};
  for (size_t p = 0; p < 6; ++p) EXPECT_EQ(inner.pixels[p * 4], first_pixels[p]) << "pixel " << p;

  // Reaches past the right and bottom edges: 5 - 3 = 2 columns and 4 - 1 = 3 rows remain.
  const RgbaImage clipped = crop(image, {3, 1, 10, 10});
  EXPECT_EQ(clipped.width, 2u);
  EXPECT_EQ(clipped.height, 3u);
  EXPECT_EQ(clipped.pixels.size(), 2u * 3 * 4);
  EXPECT_EQ(clipped.pixels[0], 8);  // pixel (3, 1)
  EXPECT_EQ(clipped.pixels.back(), 255);
  EXPECT_EQ(clipped.pixels[clipped.pixels.size() - 4], 19);  // pixel (4, 3)
}

}  // namespace
}  // namespace tavimor
