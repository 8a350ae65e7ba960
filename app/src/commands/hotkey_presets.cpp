/*
 * Keeps the table of hotkey presets and finds a combination by preset name.
 */
#include "commands/hotkey_presets.h"

#include <array>

namespace tavimor {

// Equal to the "ctrl-shift-s" preset but written out separately, so a change to one does not reach
// the other.
Hotkey default_hotkey() { return Hotkey{.alt = false, .control = true, .shift = true, .key = "KeyS"}; }

std::span<const HotkeyPreset> hotkey_presets() {
  // Static because the returned span only views the table, which must outlive the call.
  static const std::array<HotkeyPreset, 6> table{{
      {"ctrl-shift-s", {.alt = false, .control = true, .shift = true, .key = "KeyS"}},
      {"ctrl-shift-a", {.alt = false, .control = true, .shift = true, .key = "KeyA"}},
      {"alt-shift-s", {.alt = true, .control = false, .shift = true, .key = "KeyS"}},
      {"alt-ctrl-backquote", {.alt = true, .control = true, .shift = false, .key = "Backquote"}},
      {"printscreen", {.alt = false, .control = false, .shift = false, .key = "PrintScreen"}},
      {"alt-printscreen", {.alt = true, .control = false, .shift = false, .key = "PrintScreen"}},
  }};
  return table;
}

Hotkey hotkey_for_preset(std::string_view name) {
  for (const auto& preset : hotkey_presets()) {
    if (preset.name == name) return preset.hotkey;
  }
  // An unknown name is no error: "Printscreen", with its capital P, gives Ctrl+Shift+S.
  return default_hotkey();
}

}  // namespace tavimor
