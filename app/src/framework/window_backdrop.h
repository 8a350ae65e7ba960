#pragma once
// A picture painted beneath a window's page. The page's own background is
// transparent, so the picture shows through wherever the page draws nothing
// and lies under whatever it does draw.
#include <gtk/gtk.h>

#include <cstdint>

#include "platform/image.h"
#include "util/huge_pages.h"

namespace tavimor {

class WindowBackdrop {
 public:
  WindowBackdrop() = default;
  ~WindowBackdrop();
  WindowBackdrop(const WindowBackdrop&) = delete;
  WindowBackdrop& operator=(const WindowBackdrop&) = delete;

  // Copies an opaque image; an empty one leaves no backdrop.
  void set(const RgbaImage& image);
  // Removes the backdrop and frees its memory.
  void clear();
  bool empty() const { return surface_ == nullptr; }
  uint64_t pixels() const { return uint64_t{width_} * height_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  // The red, green and blue of the picture at (x, y); false outside it.
  bool rgb_at(uint32_t x, uint32_t y, uint8_t rgb[3]) const;
  // Paints the picture stretched over `width` x `height`; nothing when empty.
  void paint(cairo_t* cr, int width, int height) const;
  // Paints the picture and a black shade of opacity `shade` straight onto a
  // window that has just been mapped, ahead of its first regular frame, so the
  // picture is on screen before the program goes on with other work (sent with
  // the display connection's next flush). A window
  // manager that maps the window later drops this paint; the regular frame
  // follows anyway.
  void paint_now(GdkWindow* window, double shade) const;

 private:
  bool put_image(GdkWindow* window, int width, int height) const;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  HugeBuffer pixels_;  // in cairo's byte order
  cairo_surface_t* surface_ = nullptr;
};

}  // namespace tavimor
