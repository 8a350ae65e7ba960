#pragma once
#include "commands/command_bodies.h"

namespace tavimor {

// get_history, set_remote_url, clear_remote_url.
void register_history_commands(CommandBodies& bodies);

}  // namespace tavimor
