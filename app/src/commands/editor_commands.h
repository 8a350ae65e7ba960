#pragma once
#include <cstddef>
#include <string>

#include "commands/command_bodies.h"

namespace tavimor {

// The largest edited image that save_edited writes (12 MiB).
inline constexpr size_t kMaxEditedImageBytes = 12 * 1024 * 1024;

// Shows the editor with the snap at `path` and sends it tavimor:edit.
Status open_editor(AppHandle& app, const std::string& path);
// Hides the editor if it exists; never fails.
Status close_editor(AppHandle& app);
// Writes the image of a data URL over the file at `path`; tells the main page.
Status save_edited(AppHandle& app, const std::string& path, const std::string& data_url);

// open_editor, close_editor, save_edited.
void register_editor_commands(CommandBodies& bodies);

}  // namespace tavimor
