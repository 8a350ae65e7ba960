#pragma once
// How a Hotkey maps onto the X keyboard: key symbols, modifier masks and the
// readable name of a combination. Plain data, no connection to a server.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app_handle.h"

namespace tavimor {

// The X key symbol for a W3C UI Events key code: "KeyA".."KeyZ", "Digit0".."Digit9",
// "Backquote" and "PrintScreen". None for any other code.
std::optional<uint32_t> keysym_for_code(std::string_view code);

// The core X modifier mask of the combination (Shift, Control, Mod1 for Alt).
uint32_t modifier_mask(const Hotkey& hotkey);

// The masks to grab so that the combination fires whatever the state of
// CapsLock and NumLock: the mask alone, with CapsLock, with NumLock, with both.
// `numlock_mask` is 0 when the keyboard has no NumLock modifier.
std::vector<uint32_t> grab_masks(uint32_t mask, uint32_t numlock_mask);

// The modifiers of an event's state with CapsLock and NumLock taken out
// (mouse buttons are not modifiers).
uint32_t hotkey_state(uint32_t event_state, uint32_t numlock_mask);

// "control+shift+KeyS": the modifiers in the order alt, control, shift, then the key code.
std::string hotkey_name(const Hotkey& hotkey);

}  // namespace tavimor
