#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "commands/command_bodies.h"

namespace tavimor {

// The largest edited image that save_edited writes (12 MiB).
inline constexpr size_t kMaxEditedImageBytes = 12 * 1024 * 1024;

// Refusals of files that are not snap images.
inline constexpr std::string_view kNotAnImageText = "only PNG and GIF images can be edited";
inline constexpr std::string_view kNotAPngText = "only a PNG image can be replaced";

// Shows the editor with the snap at `path` and sends it tavimor:edit. Only a
// regular file that holds a PNG or GIF image (by its first bytes) is opened:
// the event makes the path readable by the pages.
Status open_editor(AppHandle& app, const std::string& path);
// Hides the editor if it exists; never fails.
Status close_editor(AppHandle& app);
// Writes the image of a data URL over the file at `path`; tells the main page.
// Only an existing regular file that holds a PNG (by its first bytes) is
// replaced; no file is ever created.
Status save_edited(AppHandle& app, const std::string& path, const std::string& data_url);

// open_editor, close_editor, save_edited.
void register_editor_commands(CommandBodies& bodies);

}  // namespace tavimor
