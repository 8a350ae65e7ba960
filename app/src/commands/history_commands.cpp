#include "commands/history_commands.h"

namespace tavimor {

void register_history_commands(CommandBodies& /*bodies*/) {}

}  // namespace tavimor
