#pragma once
// Monitors and screen capture on an X server: XRandR monitors, MIT-SHM capture
// of the root window. Call it from the thread that owns the Display (the GTK
// main loop in the program).
#include <functional>
#include <memory>

#include "platform/screen.h"

using Display = struct _XDisplay;

namespace tavimor {

class ScreenX11 : public Screen {
 public:
  // `display` is asked for the connection on each call (GTK opens it after
  // the services are made); it may answer null when there is no X display.
  explicit ScreenX11(std::function<Display*()> display);
  ~ScreenX11() override;
  ScreenX11(const ScreenX11&) = delete;
  ScreenX11& operator=(const ScreenX11&) = delete;

  Result<std::vector<Monitor>> monitors() override;
  Result<RgbaImage> capture(const Monitor& monitor) override;
  void recycle(RgbaImage image) override;
  void prepare() override;

 private:
  struct Shm;
  std::function<Display*()> display_;
  std::unique_ptr<Shm> shm_;
  PixelBytes spare_;
};

// The X display that GDK opened, or null when GDK runs on no X server.
Display* gdk_x_display();

}  // namespace tavimor
