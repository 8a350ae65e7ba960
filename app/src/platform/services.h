#pragma once
// The operating-system services the logic reaches, gathered once at start.
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/known_folders.h"
#include "platform/launcher.h"
#include "platform/screen.h"
#include "platform/secret_store.h"

namespace tavimor {

struct Services {
  Screen& screen;
  Clipboard& clipboard;
  KnownFolders& folders;
  Launcher& launcher;
  Clock& clock;
  SecretStore& secrets;
};

}  // namespace tavimor
