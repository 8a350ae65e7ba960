#pragma once
#include "commands/command_bodies.h"

namespace tavimor {

// start_selection, cancel_selection, start_gif_selection, finish_selection.
void register_selection_commands(CommandBodies& bodies);

}  // namespace tavimor
