#include "platform/known_folders_xdg.h"

#include <glib.h>

#include "platform/xdg_dirs.h"

namespace tavimor {

std::optional<std::filesystem::path> XdgKnownFolders::pictures() {
  const gchar* dir = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
  if (dir == nullptr || dir[0] == '\0') return std::nullopt;
  return std::filesystem::path(dir);
}

std::optional<std::filesystem::path> XdgKnownFolders::data_home() { return xdg_data_home(); }

}  // namespace tavimor
