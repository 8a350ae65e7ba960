#pragma once
// Which monitor a region is taken from, and the part of the region on it.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/image.h"
#include "platform/screen.h"

namespace tavimor {

// Index of the monitor that holds the region's centre, else 0 (the first listed).
size_t choose_monitor(const std::vector<Monitor>& monitors, int32_t x, int32_t y, uint32_t w, uint32_t h);

// A rectangle in the monitor image's own pixels.
struct PixelRect {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// The part of the desktop region that lies on the monitor, in monitor pixels
// (64-bit arithmetic); none when they do not overlap.
std::optional<PixelRect> region_on_monitor(const Monitor& monitor, int32_t x, int32_t y, uint32_t w, uint32_t h);

RgbaImage crop(const RgbaImage& image, const PixelRect& rect);

}  // namespace tavimor
