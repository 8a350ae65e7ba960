#pragma once
// Opens a folder with the desktop's default handler for folders.
#include "platform/launcher.h"

namespace tavimor {

class GioLauncher : public Launcher {
 public:
  // The folder goes to the handler as a file URI; no shell sees it.
  Status open_folder(const std::filesystem::path& folder) override;
};

}  // namespace tavimor
