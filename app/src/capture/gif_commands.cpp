#include "capture/gif_commands.h"

namespace tavimor {

void register_gif_commands(CommandBodies& /*bodies*/) {}

}  // namespace tavimor
