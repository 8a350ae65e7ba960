/*
 * Turns key codes and modifier flags into X key symbols and grab masks, and reduces an event's
 * state to the same form, so that hotkey_state() can be compared with modifier_mask().
 */
#include "framework/hotkey_keys.h"

#include <X11/X.h>
#include <X11/keysym.h>

namespace tavimor {

namespace {
constexpr uint32_t kCoreModifiers = 0xFF;  // Shift, Lock, Control, Mod1..Mod5
}  // namespace

std::optional<uint32_t> keysym_for_code(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
    // X numbers its letter symbols consecutively, as it does the digits, so "KeyC" gives XK_a + 2,
    // which is XK_c.
    return static_cast<uint32_t>(XK_a + (code[3] - 'A'));
  }
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') {
    return static_cast<uint32_t>(XK_0 + (code[5] - '0'));
  }
  if (code == "Backquote") return XK_grave;
  if (code == "PrintScreen") return XK_Print;
  return std::nullopt;
}

uint32_t modifier_mask(const Hotkey& hotkey) {
  uint32_t mask = 0;
  if (hotkey.alt) mask |= Mod1Mask;
  if (hotkey.control) mask |= ControlMask;
  if (hotkey.shift) mask |= ShiftMask;
  return mask;
}

std::vector<uint32_t> grab_masks(uint32_t mask, uint32_t numlock_mask) {
  std::vector<uint32_t> masks{mask, mask | LockMask};
  // Skipped where NumLock would only repeat masks already listed. Control (4) with NumLock on 16
  // gives 4, 6, 20 and 22.
  if (numlock_mask != 0 && numlock_mask != LockMask && (mask & numlock_mask) == 0) {
    masks.push_back(mask | numlock_mask);
    masks.push_back(mask | numlock_mask | LockMask);
  }
  return masks;
}

uint32_t hotkey_state(uint32_t event_state, uint32_t numlock_mask) {
  // State 0x116 with NumLock on 0x10 leaves 0x04, Control: CapsLock, NumLock and the mouse button
  // bit 0x100 drop out.
  return event_state & ~(LockMask | numlock_mask) & kCoreModifiers;
}

std::string hotkey_name(const Hotkey& hotkey) {
  std::string name;
  if (hotkey.alt) name += "alt+";
  if (hotkey.control) name += "control+";
  if (hotkey.shift) name += "shift+";
  return name + hotkey.key;
}

}  // namespace tavimor
