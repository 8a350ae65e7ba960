#include "capture/save_folder_commands.h"

namespace tavimor {

void register_save_folder_commands(CommandBodies& /*bodies*/) {}

}  // namespace tavimor
