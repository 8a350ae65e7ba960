#pragma once
// The program's own folders under the user's XDG homes.
#include <string_view>

#include "framework/file_grants.h"

namespace tavimor {

// Config, data and cache folders named after the identifier `id`, with the web
// view's data and cache inside them. An XDG variable that is not an absolute
// path is ignored, as everywhere else in the program.
AppFolders app_folders(std::string_view id);

}  // namespace tavimor
