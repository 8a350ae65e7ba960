#include "commands/editor_commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "commands/events.h"
#include "commands/records.h"
#include "util/base64_strict.h"
#include "util/replace_file.h"

namespace tavimor {
namespace {

// Metadata of `path`, following links; a text with a NUL byte names no file.
bool path_exists(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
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
