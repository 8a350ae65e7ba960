#pragma once
// Monitors and screen capture, in physical desktop pixels.
#include <cstdint>
#include <vector>

#include "platform/image.h"
#include "util/result.h"

namespace tavimor {

struct Monitor {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

class Screen {
 public:
  virtual ~Screen() = default;
  // Monitors in the display server's order; the first is the "first monitor".
  virtual Result<std::vector<Monitor>> monitors() = 0;
  // One monitor as an opaque RGBA image of the monitor's size.
  virtual Result<RgbaImage> capture(const Monitor& monitor) = 0;
  // Hands a captured image back once it is no longer needed, so that the next
  // capture can reuse its memory (fresh memory is slow to touch).
  virtual void recycle(RgbaImage image) { (void)image; }
  // Readies what the first capture of the first monitor needs and keeps for
  // the next ones, so that the first capture after a start costs what a later
  // one does. Optional; a failure is left for the capture to report.
  virtual void prepare() {}
};

}  // namespace tavimor
