#pragma once
// The program's handlers for the framework: setup step, hotkey presses, tray,
// second start and window close.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framework/app_handle.h"
#include "util/result.h"

namespace tavimor {

// What the handlers run from the capture pipeline (wired at start; faked in tests).
// An empty function counts as a failing action.
struct ShellActions {
  std::function<Status(AppHandle&)> start_selection;
  std::function<Status(AppHandle&, const std::optional<std::string>& dir)> open_snaps_dir;
};

// The setup step: history warm-up, default hotkey, tray, first-run marker.
// Only a refused hotkey fails it.
Status setup_app(AppHandle& app, const ShellActions& actions, const Hotkey& default_hotkey);
// A key event of the registered hotkey; `pressed` is false for the release.
void on_hotkey_pressed(AppHandle& app, const ShellActions& actions, bool pressed);
// A choice in the tray menu, by item id.
void on_tray_menu_event(AppHandle& app, const ShellActions& actions, std::string_view item_id);
// A left-button press (`pressed`) or release on the tray icon.
void on_tray_icon_event(AppHandle& app, bool pressed);
void on_second_instance(AppHandle& app);
// A close request for the window `label`; true vetoes it (the window is hidden instead).
bool hide_main_on_close(AppHandle& app, std::string_view label);

// Shows and focuses `main` if it exists; errors are ignored.
void bring_main_forward(AppHandle& app);

}  // namespace tavimor
