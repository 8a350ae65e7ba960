#pragma once
// Creating a folder the program writes into.
#include <filesystem>

#include "util/result.h"

namespace tavimor {

// Creates `dir` and its missing parents; an existing folder counts as made.
// A failure is the system's error text.
Status make_folder(const std::filesystem::path& dir);

}  // namespace tavimor
