#pragma once
// The tray icon: its menu, tooltip and handlers.
#include "shell/handlers.h"

namespace tavimor {

// The tray icon's attributes with `icon` as its image.
TrayOptions make_tray_spec(AppHandle& app, const ShellActions& actions, RgbaImage icon);
// Builds the tray icon from the window icon; a failure is logged and the program runs without one.
void build_tray(AppHandle& app, const ShellActions& actions);

}  // namespace tavimor
