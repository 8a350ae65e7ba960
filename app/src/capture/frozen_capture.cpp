/*
 * Takes a picture of the first listed monitor and packs it as a PNG data URL with its size. Each
 * step hands its error on unchanged, so a failure to list, capture or encode reaches the caller as
 * it was reported.
 */
#include "capture/frozen_capture.h"

#include <string_view>

#include "capture/png_codec.h"
#include "util/base64.h"
#include "util/huge_pages.h"

namespace tavimor {

Result<RgbaImage> capture_first_monitor(Screen& screen) {
  auto monitors = screen.monitors();
  if (!monitors) return err(monitors.error());
  if (monitors->empty()) return err("no monitors found");
  return screen.capture(monitors->front());
}

Result<FrozenCapture> frozen_capture_of(const RgbaImage& image) {
  auto png = encode_png(image);
  if (!png) return err(png.error());
  FrozenCapture still{{}, image.width, image.height};
  constexpr std::string_view kPrefix = "data:image/png;base64,";
  // Base64 turns every 3 bytes, or a started group, into 4 characters: 10 bytes need 16.
  reserve_huge(still.data_url, kPrefix.size() + (png->size() + 2) / 3 * 4);
  still.data_url.append(kPrefix);
  base64_encode_append(*png, still.data_url);
  return still;
}

Result<FrozenCapture> capture_frozen(Screen& screen) {
  auto image = capture_first_monitor(screen);
  if (!image) return err(image.error());
  return frozen_capture_of(*image);
}

}  // namespace tavimor
