#pragma once
// The user's Pictures folder and data home as the XDG user folders name them.
#include "platform/known_folders.h"

namespace tavimor {

class XdgKnownFolders : public KnownFolders {
 public:
  // The XDG Pictures folder; none when the user has none configured or it is
  // the home folder itself (a folder turned off in user-dirs.dirs).
  std::optional<std::filesystem::path> pictures() override;
  // $XDG_DATA_HOME, else ~/.local/share.
  std::optional<std::filesystem::path> data_home() override;
};

}  // namespace tavimor
