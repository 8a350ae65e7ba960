#include "capture/save_folders.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "util/make_folder.h"
#include "util/sys_error.h"

namespace tavimor {

namespace fs = std::filesystem;

namespace {

// The n-th name tried for a snap: the name itself, then "<stem>-2<ext>", "-3" and so on.
std::string numbered_name(const std::string& name, int n) {
  if (n == 1) return name;
  const fs::path p(name);
  return p.stem().string() + "-" + std::to_string(n) + p.extension().string();
}

constexpr int kMaxNameTries = 1000;

}  // namespace

Result<fs::path> month_dir(const fs::path& base, const LocalDateTime& now) {
  auto dir = base / format_local(now, "%Y-%m");
  if (auto made = make_folder(dir); !made) return err(made.error());
  return dir;
}

std::string snap_file_name(const LocalDateTime& now, std::string_view extension) {
  std::string name = "snap_" + format_local(now, "%Y-%m-%d_%H-%M-%S-%3f") + ".";
  name.append(extension);
  return name;
}

Result<fs::path> write_new_snap_file(const fs::path& dir, const std::string& name, std::span<const uint8_t> bytes) {
  std::FILE* file = nullptr;
  fs::path path;
  int open_error = 0;
  for (int n = 1; n <= kMaxNameTries && !file; ++n) {
    path = dir / numbered_name(name, n);
    errno = 0;
    // "x": created here or not at all, so an existing file is never touched.
    file = std::fopen(path.c_str(), "wbx");
    open_error = errno;
    if (!file && open_error != EEXIST) break;
  }
  if (!file) return err(sys_error_text(open_error));

  const auto failure = [] { return errno != 0 ? errno : EIO; };
  int write_error = 0;
  errno = 0;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) write_error = failure();
  if (std::fclose(file) != 0 && write_error == 0) write_error = failure();
  if (write_error != 0) {
    // The partial file is ours alone: nothing of an earlier snap is removed.
    std::error_code ec;
    fs::remove(path, ec);
    return err(sys_error_text(write_error));
  }
  return path;
}

Status open_snaps_dir(AppHandle& app, const std::optional<std::string>& dir) {
  auto folder = resolve_save_folder(app.services().folders, dir);
  if (!folder) return err(folder.error());
  return app.services().launcher.open_folder(*folder);
}

}  // namespace tavimor
