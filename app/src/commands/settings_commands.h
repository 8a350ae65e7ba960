#pragma once
#include "commands/command_bodies.h"

namespace tavimor {

// get_snaps_dir, is_autostart, set_autostart, set_hotkey_preset.
void register_settings_commands(CommandBodies& bodies);

}  // namespace tavimor
