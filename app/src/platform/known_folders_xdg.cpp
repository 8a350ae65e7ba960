#include "platform/known_folders_xdg.h"

#include <glib.h>

#include "platform/xdg_dirs.h"

namespace tavimor {

std::optional<std::filesystem::path> XdgKnownFolders::pictures() {
  const gchar* dir = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
  // GLib answers the home folder for "$HOME/"; that means the folder is turned off.
  auto pictures = user_dir_unless_home(dir, home_dir().value_or(std::filesystem::path()));
  if (const gchar* glib_home = g_get_home_dir(); pictures && glib_home != nullptr) {
    pictures = user_dir_unless_home(dir, glib_home);
  }
  return pictures;
}

std::optional<std::filesystem::path> XdgKnownFolders::data_home() { return xdg_data_home(); }

}  // namespace tavimor
