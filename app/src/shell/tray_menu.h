#pragma once
// The tray icon: its menu, tooltip and handlers.
#include <memory>

#include "shell/handlers.h"

namespace tavimor {

// The tray icon's attributes with `icon` as its image. When no tray shows the
// icon, `main` is brought forward if `main_hidden_at_start` is set and true by then.
TrayOptions make_tray_spec(AppHandle& app, const ShellActions& actions, RgbaImage icon,
                           std::shared_ptr<const bool> main_hidden_at_start = nullptr);
// Builds the tray icon from the window icon and answers whether it was made; a
// failure is logged and the program runs without one. When no tray shows the
// icon a few seconds later, that is logged too, and `main` is brought forward
// when the start hid it (`main_hidden_at_start`).
bool build_tray(AppHandle& app, const ShellActions& actions,
                std::shared_ptr<const bool> main_hidden_at_start = nullptr);

}  // namespace tavimor
