#pragma once
#include "commands/command_bodies.h"

namespace tavimor {

// open_snaps_dir.
void register_save_folder_commands(CommandBodies& bodies);

}  // namespace tavimor
