/*
 * Turns a folder path into a file URI and has GIO launch the default handler for it; a failure
 * returns GLib's message as the error.
 */
#include "platform/launcher_linux.h"

#include <gio/gio.h>

#include <string>

namespace tavimor {

namespace {
// Takes over the error and frees it, so the message is copied first.
Status error_status(GError* error) {
  std::string text = error != nullptr ? error->message : "the folder could not be opened";
  if (error != nullptr) g_error_free(error);
  return err(std::move(text));
}
}  // namespace

Status GioLauncher::open_folder(const std::filesystem::path& folder) {
  GError* error = nullptr;
  // g_filename_to_uri fails on a relative path.
  std::filesystem::path absolute = folder.is_absolute() ? folder : std::filesystem::absolute(folder);
  gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, &error);
  if (uri == nullptr) return error_status(error);
  const gboolean launched = g_app_info_launch_default_for_uri(uri, nullptr, &error);
  g_free(uri);
  if (!launched) return error_status(error);
  return {};
}

}  // namespace tavimor
