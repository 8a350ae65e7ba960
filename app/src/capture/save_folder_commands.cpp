/*
 * Fills the `open_snaps_dir` slot with a lambda that passes the optional folder through.
 */
#include "capture/save_folder_commands.h"

#include "capture/save_folders.h"

namespace tavimor {

void register_save_folder_commands(CommandBodies& bodies) {
  bodies.open_snaps_dir = [](AppHandle& app, const OptText& dir) { return open_snaps_dir(app, dir); };
}

}  // namespace tavimor
