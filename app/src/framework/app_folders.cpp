#include "framework/app_folders.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/xdg_dirs.h"

namespace tavimor {

namespace fs = std::filesystem;

namespace {

// With no home folder at all, the temporary folder stands in so the program still starts.
fs::path or_temp(const std::optional<fs::path>& dir) {
  if (dir) return *dir;
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : temp;
}

}  // namespace

AppFolders app_folders(std::string_view id) {
  const std::string name(id);
  AppFolders f;
  f.config = or_temp(xdg_config_home()) / name;
  f.data = or_temp(xdg_data_home()) / name;
  f.cache = or_temp(xdg_dir(std::getenv("XDG_CACHE_HOME"), home_dir(), ".cache")) / name;
  f.web_data = f.data / "webview";
  f.web_cache = f.cache / "webview";
  return f;
}

}  // namespace tavimor
