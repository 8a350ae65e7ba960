#include "capture/save_folders.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "util/sys_error.h"

namespace tavimor {

namespace fs = std::filesystem;

namespace {

// Characters with the Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code point of the UTF-8 sequence s[i, i + n), or none when it is not one.
std::optional<char32_t> decode(std::string_view s, size_t i, size_t n) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  if (n == 1) return b(0) < 0x80 ? std::optional<char32_t>(b(0)) : std::nullopt;
  const unsigned char lead_mask = n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07;
  const unsigned char lead_tag = n == 2 ? 0xC0 : n == 3 ? 0xE0 : 0xF0;
  if ((b(0) & ~lead_mask & 0xFF) != lead_tag) return std::nullopt;
  char32_t c = b(0) & lead_mask;
  for (size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (b(k) & 0x3F);
  }
  return c;
}

size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

std::string_view trim_white_space(std::string_view s) {
  for (;;) {
    if (s.empty()) return s;
    const size_t n = sequence_length(static_cast<unsigned char>(s.front()));
    if (n == 0 || n > s.size()) break;
    const auto c = decode(s, 0, n);
    if (!c || !is_white_space(*c)) break;
    s.remove_prefix(n);
  }
  for (;;) {
    if (s.empty()) return s;
    size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    const size_t n = s.size() - start;
    if (sequence_length(static_cast<unsigned char>(s[start])) != n) break;
    const auto c = decode(s, start, n);
    if (!c || !is_white_space(*c)) break;
    s.remove_suffix(n);
  }
  return s;
}

// Creates the folder and its missing parents; an existing folder counts as made.
Status make_folder(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return err(sys_error_text(ec.value()));
  return {};
}

// The n-th name tried for a snap: the name itself, then "<stem>-2<ext>", "-3" and so on.
std::string numbered_name(const std::string& name, int n) {
  if (n == 1) return name;
  const fs::path p(name);
  return p.stem().string() + "-" + std::to_string(n) + p.extension().string();
}

constexpr int kMaxNameTries = 1000;

}  // namespace

Result<fs::path> resolve_save_folder(KnownFolders& folders, const std::optional<std::string>& custom) {
  if (custom) {
    const auto trimmed = trim_white_space(*custom);
    if (!trimmed.empty()) {
      fs::path dir{std::string(trimmed)};
      if (auto made = make_folder(dir); !made) return err("save folder not writable: " + made.error());
      return dir;
    }
  }
  if (const auto pictures = folders.pictures()) {
    auto dir = *pictures / "Tavimor";
    if (make_folder(dir)) return dir;
  }
  const auto data_home = folders.data_home();
  if (!data_home) return err("no data dir");
  auto dir = *data_home / "Tavimor" / "snaps";
  if (auto made = make_folder(dir); !made) return err(made.error());
  return dir;
}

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
