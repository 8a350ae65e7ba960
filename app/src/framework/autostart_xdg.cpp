/*
 * Turns launch at login on and off by writing, reading and removing one desktop entry in the
 * user's autostart folder. make_autostart_service finds the folder and the program's path, and
 * XdgAutostart keeps both, including the reason when the path is unknown. Enabling builds the text
 * with entry_text and exec_value and replaces the file; the query reads the file back and lets
 * entry_enabled judge it. No state is cached, so an entry changed by another program is seen at
 * the next query.
 */
#include "framework/autostart_xdg.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "framework/facilities.h"
#include "platform/xdg_dirs.h"
#include "util/make_folder.h"
#include "util/replace_file.h"
#include "util/sys_error.h"

namespace tavimor {

namespace {

constexpr const char* kEntryName = "Tavimor.desktop";
constexpr const char* kNoFolder = "no home folder for the autostart entry";

// Carriage returns count as blanks, so entries with CRLF line ends parse the same. An all-blank
// text gives an empty view.
std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

bool is_true(std::string_view v) { return v == "true" || v == "1"; }
bool is_false(std::string_view v) { return v == "false" || v == "0"; }

std::optional<std::string> read_all(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // A signal can interrupt a read before any data arrives; that is not a failure, so the read is
    // repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      if (n < 0) return std::nullopt;
      return text;
    }
    text.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

// The last Exec in the main group decides, while one switch-off is final: "Hidden=true" followed
// by "Hidden=false" still counts as disabled.
bool entry_enabled(std::string_view text) {
  bool in_main_group = false;
  bool has_exec = false;
  bool disabled = false;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Any other header, such as [Desktop Action New], ends the main group, so an Exec or Hidden
      // below it is ignored.
      in_main_group = line == "[Desktop Entry]";
      continue;
    }
    if (!in_main_group) continue;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trim(line.substr(0, eq));
    const std::string_view value = trim(line.substr(eq + 1));
    if (key == "Exec") has_exec = !value.empty();
    if (key == "Hidden" && is_true(value)) disabled = true;
    if (key == "X-GNOME-Autostart-enabled" && is_false(value)) disabled = true;
  }
  return has_exec && !disabled;
}

// Two layers of escaping, whose order matters. For /opt/a$b the first pass gives "/opt/a\$b" in
// quotes, and the second doubles the backslash to "/opt/a\\$b". A reader undoes them in the
// reverse order.
std::string exec_value(const std::filesystem::path& program) {
  // First the quoting of one argument of an Exec line...
  std::string arg = "\"";
  for (const char c : program.native()) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') arg.push_back('\\');
    // A percent sign starts a field code in an Exec line, so a literal one is doubled.
    if (c == '%') arg.push_back('%');
    arg.push_back(c);
  }
  arg += "\" ";
  // ...then the escapes of a string value in a desktop entry.
  std::string value;
  for (const char c : arg) {
    switch (c) {
      case '\\': value += "\\\\"; break;
      case '\n': value += "\\n"; break;
      case '\t': value += "\\t"; break;
      case '\r': value += "\\r"; break;
      default: value.push_back(c);
    }
  }
  return value;
}

std::string entry_text(const std::filesystem::path& program) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Tavimor\n"
         "Comment=Snap a region of the screen as a picture or a short animation\n"
         "Icon=com.tavimor.app\n"
         "Exec=" + exec_value(program) + "\n";
}

XdgAutostart::XdgAutostart(std::optional<std::filesystem::path> dir, Result<std::filesystem::path> program)
    : dir_(std::move(dir)), program_(std::move(program)) {}

Result<bool> XdgAutostart::is_enabled() {
  if (!dir_) return err(kNoFolder);
  const std::optional<std::string> text = read_all(*dir_ / kEntryName);
  if (!text) return false;  // a missing or unreadable entry starts nothing
  return entry_enabled(*text);
}

Status XdgAutostart::enable() {
  if (!dir_) return err(kNoFolder);
  // An unknown program path stops only this operation; querying and disabling need just the
  // folder.
  if (!program_) return err(program_.error());
  if (auto made = make_folder(*dir_); !made) return err(made.error());
  const std::string text = entry_text(*program_);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  return replace_file_contents(*dir_ / kEntryName, std::span(bytes, text.size()));
}

Status XdgAutostart::disable() {
  if (!dir_) return err(kNoFolder);
  // An entry that is already absent is reported as an error too. The error text is taken at once,
  // before another call can change errno.
  if (::unlink((*dir_ / kEntryName).c_str()) != 0) return err(last_sys_error_text());
  return {};
}

std::unique_ptr<AutostartService> make_autostart_service() {
  std::optional<std::filesystem::path> dir = xdg_config_home();
  if (dir) *dir /= "autostart";
  std::error_code ec;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  // The service is still made when the link cannot be read; the error text is kept and enable
  // returns it.
  if (ec) return std::make_unique<XdgAutostart>(std::move(dir), err(sys_error_text(ec.value())));
  return std::make_unique<XdgAutostart>(std::move(dir), std::move(program));
}

}  // namespace tavimor
