#include "commands/settings_commands.h"

namespace tavimor {

void register_settings_commands(CommandBodies& /*bodies*/) {}

}  // namespace tavimor
