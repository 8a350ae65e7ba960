#pragma once
// The user's folders: Pictures and the per-user data home (the roaming
// application-data folder of the program's history and markers).
#include <filesystem>
#include <optional>

namespace tavimor {

class KnownFolders {
 public:
  virtual ~KnownFolders() = default;
  virtual std::optional<std::filesystem::path> pictures() = 0;
  virtual std::optional<std::filesystem::path> data_home() = 0;
};

}  // namespace tavimor
