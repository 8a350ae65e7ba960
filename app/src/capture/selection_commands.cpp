/*
 * Puts the functions that start, cancel and finish a selection directly into their command slots.
 */
#include "capture/selection_commands.h"

#include "capture/selection.h"

namespace tavimor {

void register_selection_commands(CommandBodies& bodies) {
  bodies.start_selection = start_selection;
  bodies.cancel_selection = cancel_selection;
  bodies.start_gif_selection = start_gif_selection;
  bodies.finish_selection = finish_selection;
}

}  // namespace tavimor
