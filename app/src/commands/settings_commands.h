#pragma once
#include <string>

#include "commands/command_bodies.h"

namespace tavimor {

// The default save folder's path, created if missing.
Result<std::string> get_snaps_dir(AppHandle& app);
Result<bool> is_autostart(AppHandle& app);
Status set_autostart(AppHandle& app, bool enable);
// Replaces the registered hotkey with the preset's; on failure none is left.
Status set_hotkey_preset(AppHandle& app, const std::string& preset);

// get_snaps_dir, is_autostart, set_autostart, set_hotkey_preset.
void register_settings_commands(CommandBodies& bodies);

}  // namespace tavimor
