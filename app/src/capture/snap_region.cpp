/*
 * Maps a region in desktop coordinates to pixels of one monitor's image: the monitor is chosen by
 * the region's centre, the region is clipped and shifted to that monitor's origin, and the result
 * is copied out row by row.
 */
#include "capture/snap_region.h"

#include <algorithm>
#include <cstring>

namespace tavimor {

size_t choose_monitor(const std::vector<Monitor>& monitors, int32_t x, int32_t y, uint32_t w, uint32_t h) {
  const int64_t cx = int64_t{x} + w / 2;
  const int64_t cy = int64_t{y} + h / 2;
  // Right and bottom edges are exclusive, so adjoining monitors never both claim a centre on their
  // border.
  for (size_t i = 0; i < monitors.size(); ++i) {
    const Monitor& m = monitors[i];
    if (m.x <= cx && cx < int64_t{m.x} + m.width && m.y <= cy && cy < int64_t{m.y} + m.height) return i;
  }
  // An empty list also gives 0, so the caller must rule it out before indexing.
  return 0;
}

std::optional<PixelRect> region_on_monitor(const Monitor& monitor, int32_t x, int32_t y, uint32_t w, uint32_t h) {
  // Widened before the arithmetic, since position plus size can overflow 32 bits. Example: x 1800,
  // width 400 on a monitor at 1920, 1920 wide, gives left max(-120, 0) = 0 and right min(280,
  // 1920) = 280.
  const int64_t left = std::max<int64_t>(int64_t{x} - monitor.x, 0);
  const int64_t top = std::max<int64_t>(int64_t{y} - monitor.y, 0);
  const int64_t right = std::min<int64_t>(int64_t{x} + w - monitor.x, monitor.width);
  const int64_t bottom = std::min<int64_t>(int64_t{y} + h - monitor.y, monitor.height);
  if (right <= left || bottom <= top) return std::nullopt;
  return PixelRect{static_cast<uint32_t>(left), static_cast<uint32_t>(top), static_cast<uint32_t>(right - left),
                   static_cast<uint32_t>(bottom - top)};
}

RgbaImage crop(const RgbaImage& image, const PixelRect& rect) {
  // Keep the rectangle on the image whatever the caller passed.
  const uint32_t x0 = std::min(rect.x, image.width);
  const uint32_t y0 = std::min(rect.y, image.height);
  // x0 is at most the image width, so the subtraction cannot wrap: x 90, width 50 on a 100-pixel
  // image leaves 10.
  const uint32_t width = std::min(rect.width, image.width - x0);
  const uint32_t height = std::min(rect.height, image.height - y0);
  RgbaImage out{width, height, PixelBytes(size_t{width} * height * 4)};
  const size_t src_stride = size_t{image.width} * 4;
  const size_t dst_stride = size_t{width} * 4;
  if (dst_stride == 0) return out;
  for (uint32_t row = 0; row < height; ++row) {
    std::memcpy(out.pixels.data() + row * dst_stride, image.pixels.data() + (size_t{y0} + row) * src_stride + size_t{x0} * 4,
                dst_stride);
  }
  return out;
}

}  // namespace tavimor
