#include "shell/first_run_marker.h"

#include <fstream>
#include <system_error>

#include "commands/window_labels.h"

namespace tavimor {

std::optional<std::filesystem::path> first_run_marker_path(KnownFolders& folders) {
  auto home = folders.data_home();
  if (!home) return std::nullopt;
  return *home / "Tavimor" / ".welcomed";
}

void apply_first_run_marker(AppHandle& app) {
  const auto marker = first_run_marker_path(app.services().folders);
  if (!marker) return;

  std::error_code ec;
  (void)std::filesystem::status(*marker, ec);
  if (!ec) {
    // Anything of that name, a folder included, means the program has started before.
    if (app.has_window(kWindowMain)) (void)app.hide_window(kWindowMain);
    return;
  }

  // First start: leave `main` visible and remember this start. Failures only
  // mean the next start counts as a first one again.
  std::filesystem::create_directories(marker->parent_path(), ec);
  std::ofstream out(*marker, std::ios::binary | std::ios::trunc);
  out << '1';
}

}  // namespace tavimor
