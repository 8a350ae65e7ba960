#pragma once
#include "commands/command_bodies.h"

namespace tavimor {

// finish_gif.
void register_gif_commands(CommandBodies& bodies);

}  // namespace tavimor
