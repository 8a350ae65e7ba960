/*
 * Finds the user's base folders from the environment, falling back to the account entry for the
 * home folder. The two XDG getters pass their variable and the home folder to one shared rule,
 * which prefers an absolute variable. A separate check drops a user folder that is really the home
 * folder, first by spelling and then by asking the file system.
 */
#include "platform/xdg_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace tavimor {

std::optional<std::filesystem::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
    return std::filesystem::path(found->pw_dir);
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> xdg_dir(const char* env_value,
                                             const std::optional<std::filesystem::path>& home,
                                             std::string_view fallback) {
  if (env_value != nullptr && env_value[0] == '/') return std::filesystem::path(env_value);
  if (home) return *home / fallback;
  return std::nullopt;
}

std::optional<std::filesystem::path> user_dir_unless_home(const char* dir, const std::filesystem::path& home) {
  if (dir == nullptr || dir[0] != '/') return std::nullopt;
  const std::filesystem::path path(dir);
  const auto plain = [](const std::filesystem::path& p) {
    std::filesystem::path n = p.lexically_normal();
    // A trailing slash leaves an empty last component: "/home/u/." normalises to "/home/u/", and
    // its parent path is "/home/u". The root has no file name either and must stay as it is.
    if (!n.has_filename() && n != n.root_path()) n = n.parent_path();
    return n;
  };
  if (!home.empty()) {
    if (plain(path) == plain(home)) return std::nullopt;
    std::error_code ec;
    // Catches links, which spelling cannot show. On an error the two count as different folders.
    if (std::filesystem::equivalent(path, home, ec) && !ec) return std::nullopt;
  }
  return path;
}

std::optional<std::filesystem::path> xdg_data_home() {
  return xdg_dir(std::getenv("XDG_DATA_HOME"), home_dir(), ".local/share");
}

std::optional<std::filesystem::path> xdg_config_home() {
  return xdg_dir(std::getenv("XDG_CONFIG_HOME"), home_dir(), ".config");
}

}  // namespace tavimor
