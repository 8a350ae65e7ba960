#pragma once
// Replaces a file's whole content so that a failed write leaves the earlier
// content whole: the bytes go to a new file beside it, which is then renamed
// over it. A missing file is created; a missing folder is not.
#include <cstdint>
#include <filesystem>
#include <span>

#include "util/result.h"

namespace tavimor {

// Fails with the system error text ("<message> (os error N)").
Status replace_file_contents(const std::filesystem::path& path, std::span<const uint8_t> bytes);

}  // namespace tavimor
