#pragma once
// The first-run marker: the main window shows at the first start under a user
// account and stays hidden (tray only) at every later one.
#include <filesystem>
#include <optional>

#include "framework/app_handle.h"

namespace tavimor {

// <data home>/Tavimor/.welcomed, or none when the system has no data home.
std::optional<std::filesystem::path> first_run_marker_path(KnownFolders& folders);
// Writes the marker at the first start; hides `main` at a later one. Never fails.
void apply_first_run_marker(AppHandle& app);

}  // namespace tavimor
