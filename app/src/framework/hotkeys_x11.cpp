#include "framework/hotkeys_x11.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
// Xlib names a type Status, as the project does.
#undef Status

#include <memory>

#include "framework/facilities.h"
#include "framework/hotkey_keys.h"
#include "platform/x_error_trap.h"

namespace tavimor {

namespace {

GdkFilterReturn root_filter(GdkXEvent* xevent, GdkEvent* /*event*/, gpointer self) {
  return static_cast<X11Hotkeys*>(self)->handle_event(xevent) ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
}

// The modifier bit that NumLock sets on this keyboard, 0 when it has none.
uint32_t find_numlock_mask(Display* display) {
  const KeyCode numlock = XKeysymToKeycode(display, XK_Num_Lock);
  if (numlock == 0) return 0;
  XModifierKeymap* map = XGetModifierMapping(display);
  if (map == nullptr) return 0;
  uint32_t mask = 0;
  for (int mod = 0; mod < 8 && mask == 0; ++mod) {
    for (int k = 0; k < map->max_keypermod; ++k) {
      if (map->modifiermap[mod * map->max_keypermod + k] == numlock) {
        mask = 1U << mod;
        break;
      }
    }
  }
  XFreeModifiermap(map);
  return mask;
}

}  // namespace

X11Hotkeys::X11Hotkeys(std::function<void(bool pressed)> on_key) : on_key_(std::move(on_key)) {
  GdkDisplay* gdk_display = gdk_display_get_default();
  if (gdk_display == nullptr || !GDK_IS_X11_DISPLAY(gdk_display)) return;
  display_ = gdk_x11_display_get_xdisplay(gdk_display);
  root_ = DefaultRootWindow(display_);
  numlock_mask_ = find_numlock_mask(display_);
  // A held key then repeats its press without releases in between.
  Bool supported = False;
  XkbSetDetectableAutoRepeat(display_, True, &supported);
  gdk_window_add_filter(gdk_get_default_root_window(), root_filter, this);
}

X11Hotkeys::~X11Hotkeys() {
  if (display_ == nullptr) return;
  (void)unregister_all();
  gdk_window_remove_filter(gdk_get_default_root_window(), root_filter, this);
}

void X11Hotkeys::ungrab(const Grab& grab) {
  for (const uint32_t mask : grab_masks(grab.mask, numlock_mask_)) {
    XUngrabKey(display_, static_cast<int>(grab.keycode), mask, root_);
  }
}

Status X11Hotkeys::unregister_all() {
  if (display_ == nullptr) return {};
  XErrorTrap trap(display_);
  for (const Grab& grab : grabs_) ungrab(grab);
  grabs_.clear();
  const int code = trap.finish();
  if (code != 0) return err(x_error_text(display_, code));
  return {};
}

Status X11Hotkeys::register_hotkey(const Hotkey& hotkey) {
  const std::string name = hotkey_name(hotkey);
  if (display_ == nullptr) return err("global hotkeys need an X11 display");
  const std::optional<uint32_t> keysym = keysym_for_code(hotkey.key);
  if (!keysym) return err("unsupported key: " + name);
  const KeyCode keycode = XKeysymToKeycode(display_, *keysym);
  if (keycode == 0) return err("no key for " + name + " on this keyboard");
  const Grab grab{keycode, modifier_mask(hotkey), false};
  for (const Grab& held : grabs_) {
    if (held.keycode == grab.keycode && held.mask == grab.mask) return err("HotKey already registered: " + name);
  }

  XErrorTrap trap(display_);
  for (const uint32_t mask : grab_masks(grab.mask, numlock_mask_)) {
    XGrabKey(display_, keycode, mask, root_, False, GrabModeAsync, GrabModeAsync);
  }
  const int code = trap.finish();  // waits for the server's answers
  if (code != 0) {
    // Some variants may have been granted before one was refused: give them back.
    XErrorTrap ignored(display_);
    ungrab(grab);
    (void)ignored.finish();
    if (code == BadAccess) return err("HotKey already registered: " + name);
    return err(x_error_text(display_, code));
  }
  grabs_.push_back(grab);
  return {};
}

bool X11Hotkeys::handle_event(void* xevent) {
  auto* ev = static_cast<XEvent*>(xevent);
  if (ev->type != KeyPress && ev->type != KeyRelease) return false;
  const XKeyEvent& key = ev->xkey;
  for (Grab& grab : grabs_) {
    if (key.keycode != grab.keycode) continue;
    if (ev->type == KeyPress) {
      if (hotkey_state(key.state, numlock_mask_) != grab.mask) continue;
      if (grab.down) return true;  // the key repeats while held: one press only
      grab.down = true;
      if (on_key_) on_key_(true);
      return true;
    }
    // A release is matched by its key alone: the modifiers may be let go first.
    if (!grab.down) continue;
    if (XEventsQueued(display_, QueuedAfterReading) > 0) {
      XEvent next;
      XPeekEvent(display_, &next);
      // Without detectable auto-repeat a held key sends release/press pairs with one time stamp.
      if (next.type == KeyPress && next.xkey.keycode == key.keycode && next.xkey.time == key.time) return true;
    }
    grab.down = false;
    if (on_key_) on_key_(false);
    return true;
  }
  return false;
}

std::unique_ptr<HotkeyService> make_hotkey_service(std::function<void(bool pressed)> on_key) {
  return std::make_unique<X11Hotkeys>(std::move(on_key));
}

}  // namespace tavimor
