#pragma once
// System-wide hotkeys as passive key grabs on the X root window.
#include <cstdint>
#include <functional>
#include <vector>

#include "framework/app_handle.h"

typedef struct _XDisplay Display;

namespace tavimor {

class X11Hotkeys : public HotkeyService {
 public:
  // GDK's display must be open; events arrive through a filter on its root window.
  explicit X11Hotkeys(std::function<void(bool pressed)> on_key);
  ~X11Hotkeys() override;
  X11Hotkeys(const X11Hotkeys&) = delete;
  X11Hotkeys& operator=(const X11Hotkeys&) = delete;

  Status unregister_all() override;
  Status register_hotkey(const Hotkey& hotkey) override;

  // One X event from the root window; answers whether it was a hotkey's.
  bool handle_event(void* xevent);

 private:
  struct Grab {
    uint32_t keycode = 0;
    uint32_t mask = 0;
    bool down = false;
  };
  void ungrab(const Grab& grab);

  Display* display_ = nullptr;
  unsigned long root_ = 0;
  uint32_t numlock_mask_ = 0;
  std::function<void(bool)> on_key_;
  std::vector<Grab> grabs_;
};

}  // namespace tavimor
