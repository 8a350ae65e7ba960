#include "commands/editor_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cctype>
#include <string_view>

#include "commands/events.h"
#include "commands/records.h"
#include "commands/window_labels.h"
#include "util/base64_strict.h"
#include "util/replace_file.h"

namespace tavimor {
namespace {

constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};


// Metadata of `path`, following links; a text with a NUL byte names no file.
bool path_exists(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

enum class FileKind { other, png, gif };

// What the file at `path` (following links) holds by its first bytes; a file
// that is not a regular file, or cannot be read, is `other`. The open never
// waits: a pipe or device put in its place is not read.
FileKind file_kind(const std::string& path) {
  if (path.find('\0') != std::string::npos) return FileKind::other;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return FileKind::other;
  struct stat st {};
  std::array<char, 8> head{};
  size_t got = 0;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    while (got < head.size()) {
      const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
  }
  ::close(fd);
  const std::string_view bytes(head.data(), got);
  if (bytes == kPngSignature) return FileKind::png;
  if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return FileKind::gif;
  return FileKind::other;
}

// The editor sends a PNG for every snap; under a ".gif" name it would replace an animation.
bool names_gif(std::string_view path) {
  constexpr std::string_view ext = ".gif";
  if (path.size() < ext.size()) return false;
  const auto tail = path.substr(path.size() - ext.size());
  return std::equal(tail.begin(), tail.end(), ext.begin(),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace

Status open_editor(AppHandle& app, const std::string& path) {
  if (!path_exists(path)) return err("file no longer exists");
  // The path becomes readable by the pages: only snap images, never any other file.
  if (file_kind(path) == FileKind::other) return err(std::string(kNotAnImageText));
  if (!app.has_window(kWindowEditor)) return {};
  if (auto s = app.show_window(kWindowEditor); !s) return s;
  if (auto s = app.focus_window(kWindowEditor); !s) return s;
  return emit_if_window(app, kWindowEditor, kEventEdit, serialize_path_payload(path));
}

Status close_editor(AppHandle& app) {
  if (app.has_window(kWindowEditor)) (void)app.hide_window(kWindowEditor);
  return {};
}

Status save_edited(AppHandle& app, const std::string& path, const std::string& data_url) {
  const auto comma = data_url.find(',');
  if (comma == std::string::npos) return err("bad image data");
  std::string_view piece(data_url);
  piece.remove_prefix(comma + 1);
  piece = piece.substr(0, piece.find(','));
  // An empty image would wipe the snap.
  if (piece.empty()) return err("bad image data");

  auto bytes = base64_decode_strict(piece);
  if (!bytes) return err(bytes.error());
  if (bytes->size() > kMaxEditedImageBytes) return err("edited image too large");
  if (names_gif(path)) return err("GIF snaps cannot be saved from the editor");
  // Only an existing PNG snap is replaced: no new file anywhere, nothing else overwritten.
  if (!path_exists(path)) return err("file no longer exists");
  if (file_kind(path) != FileKind::png) return err(std::string(kNotAPngText));

  if (auto s = replace_file_contents(path, *bytes); !s) return err("save failed: " + s.error());
  (void)emit_if_window(app, kWindowMain, kEventEdited, serialize_path_payload(path));
  return {};
}

void register_editor_commands(CommandBodies& bodies) {
  bodies.open_editor = open_editor;
  bodies.close_editor = close_editor;
  bodies.save_edited = save_edited;
}

}  // namespace tavimor
