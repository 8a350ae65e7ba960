#pragma once
// The hotkey presets the main page offers, and the default hotkey.
#include <span>
#include <string_view>

#include "framework/app_handle.h"

namespace tavimor {

struct HotkeyPreset {
  std::string_view name;
  Hotkey hotkey;
};

// Ctrl+Shift+S, registered at start.
Hotkey default_hotkey();
// The six presets, in the order the main page lists them.
std::span<const HotkeyPreset> hotkey_presets();
// The preset's combination; a name not in the table (compared exactly) gives the default.
Hotkey hotkey_for_preset(std::string_view name);

}  // namespace tavimor
