#pragma once
// Starting the selector from the hotkey or the tray.
#include <string_view>

#include "shell/handlers.h"

namespace tavimor {

// Runs start_selection; a failure becomes a desktop notification with `title`
// and the body "Selector failed: " + the error text.
void run_selector(AppHandle& app, const ShellActions& actions, std::string_view title);

}  // namespace tavimor
