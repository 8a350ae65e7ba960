/*
 * Puts the finish_gif function into its slot among the command bodies.
 */
#include "capture/gif_commands.h"

#include "capture/gif_recorder.h"

namespace tavimor {

void register_gif_commands(CommandBodies& bodies) { bodies.finish_gif = finish_gif; }

}  // namespace tavimor
