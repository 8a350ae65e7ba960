/*
 * Gathers the command bodies of six modules into one table and ties two actions to their
 * functions. Each registration call adds to the same local object, which is then returned by
 * value, so a module left out here has no commands in the table.
 */
#include "main/command_table.h"

#include "capture/gif_commands.h"
#include "capture/save_folder_commands.h"
#include "capture/save_folders.h"
#include "capture/selection.h"
#include "capture/selection_commands.h"
#include "commands/editor_commands.h"
#include "commands/history_commands.h"
#include "commands/settings_commands.h"

namespace tavimor {

CommandBodies make_command_bodies() {
  CommandBodies bodies;
  register_history_commands(bodies);
  register_editor_commands(bodies);
  register_settings_commands(bodies);
  register_save_folder_commands(bodies);
  register_selection_commands(bodies);
  register_gif_commands(bodies);
  return bodies;
}

ShellActions make_shell_actions() {
  ShellActions actions;
  actions.start_selection = start_selection;
  actions.open_snaps_dir = open_snaps_dir;
  return actions;
}

}  // namespace tavimor
