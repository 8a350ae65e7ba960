#pragma once
// The tray icon: its menu, tooltip and handlers.
#include "shell/handlers.h"

namespace tavimor {

// The tray icon's attributes with `icon` as its image.
TrayOptions make_tray_spec(AppHandle& app, const ShellActions& actions, RgbaImage icon);
// Builds the tray icon from the window icon and answers whether it was made; a
// failure is logged and the program runs without one. When no tray shows the
// icon a few seconds later, that is logged too and `main` is brought forward.
bool build_tray(AppHandle& app, const ShellActions& actions);

}  // namespace tavimor
