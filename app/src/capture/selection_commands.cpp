#include "capture/selection_commands.h"

namespace tavimor {

void register_selection_commands(CommandBodies& /*bodies*/) {}

}  // namespace tavimor
