#pragma once
// Where snaps are saved: the save folder, its month folders and file names.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "commands/snaps_folder.h"
#include "framework/app_handle.h"
#include "platform/known_folders.h"
#include "util/local_time.h"
#include "util/result.h"

namespace tavimor {

// base + "%Y-%m" of `now`, created with its parents.
Result<std::filesystem::path> month_dir(const std::filesystem::path& base, const LocalDateTime& now);
// "snap_%Y-%m-%d_%H-%M-%S-%3f." + extension ("png" or "gif").
std::string snap_file_name(const LocalDateTime& now, std::string_view extension);
// Writes `bytes` into a new file named `name` in `dir`; never replaces an
// existing file (a taken name gets a free variant). Answers the path written,
// or the system error text.
Result<std::filesystem::path> write_new_snap_file(const std::filesystem::path& dir, const std::string& name,
                                                  std::span<const uint8_t> bytes);
// Opens the save folder (custom or default) in the file manager.
Status open_snaps_dir(AppHandle& app, const std::optional<std::string>& dir);

}  // namespace tavimor
