#pragma once
#include "commands/command_bodies.h"

namespace tavimor {

// Every command body that the modules have built, gathered for the dispatcher.
CommandBodies make_command_bodies();

}  // namespace tavimor
