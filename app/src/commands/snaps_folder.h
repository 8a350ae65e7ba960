#pragma once
// The folder snaps are saved in: a custom one, else Pictures/Tavimor, else the data folder's.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/known_folders.h"
#include "util/result.h"

namespace tavimor {

// A custom folder (non-blank after trimming) or the default one; created with its parents.
Result<std::filesystem::path> resolve_save_folder(KnownFolders& folders, const std::optional<std::string>& custom);

}  // namespace tavimor
