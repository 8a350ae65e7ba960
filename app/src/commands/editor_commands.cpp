#include "commands/editor_commands.h"

namespace tavimor {

void register_editor_commands(CommandBodies& /*bodies*/) {}

}  // namespace tavimor
