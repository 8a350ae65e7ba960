#pragma once
#include "commands/command_bodies.h"

namespace tavimor {

// open_editor, close_editor, save_edited.
void register_editor_commands(CommandBodies& bodies);

}  // namespace tavimor
