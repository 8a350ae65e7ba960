#pragma once
// A picture painted beneath a window's page. The page's own background is
// transparent, so the picture shows through wherever the page draws nothing
// and lies under whatever it does draw.
#include <gtk/gtk.h>

#include "platform/image.h"

namespace tavimor {

class WindowBackdrop {
 public:
  WindowBackdrop() = default;
  ~WindowBackdrop();
  WindowBackdrop(const WindowBackdrop&) = delete;
  WindowBackdrop& operator=(const WindowBackdrop&) = delete;

  // Takes an opaque image; an empty one leaves no backdrop.
  void set(RgbaImage image);
  // Removes the backdrop and hands its memory back.
  RgbaImage take();
  bool empty() const { return surface_ == nullptr; }
  // Paints the picture stretched over `width` x `height`; nothing when empty.
  void paint(cairo_t* cr, int width, int height) const;

 private:
  RgbaImage image_;  // pixels in cairo's byte order once set
  cairo_surface_t* surface_ = nullptr;
};

}  // namespace tavimor
