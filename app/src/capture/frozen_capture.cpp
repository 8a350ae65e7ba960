#include "capture/frozen_capture.h"

#include <string_view>
#include <utility>

#include "capture/png_codec.h"
#include "util/base64.h"

namespace tavimor {

Result<FrozenCapture> capture_frozen(Screen& screen, RgbaImage* keep) {
  auto monitors = screen.monitors();
  if (!monitors) return err(monitors.error());
  if (monitors->empty()) return err("no monitors found");
  auto image = screen.capture(monitors->front());
  if (!image) return err(image.error());
  auto png = encode_png(*image);
  FrozenCapture still{{}, image->width, image->height};
  if (!png) {
    screen.recycle(std::move(*image));
    return err(png.error());
  }
  if (keep != nullptr) {
    *keep = std::move(*image);
  } else {
    screen.recycle(std::move(*image));
  }

  constexpr std::string_view kPrefix = "data:image/png;base64,";
  still.data_url.reserve(kPrefix.size() + (png->size() + 2) / 3 * 4);
  still.data_url.append(kPrefix);
  base64_encode_append(*png, still.data_url);
  return still;
}

}  // namespace tavimor
