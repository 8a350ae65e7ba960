#pragma once
// Launch at login through the XDG autostart entry "Tavimor.desktop".
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "framework/app_handle.h"

namespace tavimor {

// Whether an entry's text starts the program at login: its [Desktop Entry]
// group has an Exec key, and neither Hidden=true nor
// X-GNOME-Autostart-enabled=false switches it off. The command is not compared.
bool entry_enabled(std::string_view text);

// The Exec value that runs `program` with no arguments: the path quoted for
// a desktop entry, then one blank, escaped as a desktop-entry string.
std::string exec_value(const std::filesystem::path& program);

// The whole entry written by `enable`.
std::string entry_text(const std::filesystem::path& program);

class XdgAutostart : public AutostartService {
 public:
  // `dir` none: every operation fails, there is nowhere to keep the entry.
  // `program` is the running program's path or the text of why it is unknown.
  XdgAutostart(std::optional<std::filesystem::path> dir, Result<std::filesystem::path> program);
  Result<bool> is_enabled() override;
  Status enable() override;
  Status disable() override;

 private:
  std::optional<std::filesystem::path> dir_;
  Result<std::filesystem::path> program_;
};

}  // namespace tavimor
