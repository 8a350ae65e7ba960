#pragma once
// Opens a folder in the desktop's file manager.
#include <filesystem>

#include "util/result.h"

namespace tavimor {

class Launcher {
 public:
  virtual ~Launcher() = default;
  virtual Status open_folder(const std::filesystem::path& folder) = 0;
};

}  // namespace tavimor
