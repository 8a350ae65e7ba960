#pragma once
#include "commands/command_bodies.h"
#include "shell/handlers.h"

namespace tavimor {

// Every command body that the modules have built, gathered for the dispatcher.
CommandBodies make_command_bodies();
// What the tray and hotkey handlers run from the capture pipeline.
ShellActions make_shell_actions();

}  // namespace tavimor
