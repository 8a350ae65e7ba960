#pragma once
// The user's base folders as the XDG base-directory rules find them.
#include <filesystem>
#include <optional>
#include <string_view>

namespace tavimor {

// $HOME, else the home folder of the user's account entry; none when neither is set.
std::optional<std::filesystem::path> home_dir();

// `env_value` when it is an absolute path (a relative or empty one is ignored),
// else `home` joined with `fallback` (".local/share", ".config"), else none.
std::optional<std::filesystem::path> xdg_dir(const char* env_value,
                                             const std::optional<std::filesystem::path>& home,
                                             std::string_view fallback);

// A user folder as user-dirs.dirs names it (`dir`, absolute): none when it is
// unset, relative, or the home folder itself, which is how xdg-user-dirs
// writes a folder the user turned off ("$HOME/"). The same folder under
// another spelling (trailing "/", ".", "..", a link) counts as the home too.
std::optional<std::filesystem::path> user_dir_unless_home(const char* dir, const std::filesystem::path& home);

// $XDG_DATA_HOME, else ~/.local/share.
std::optional<std::filesystem::path> xdg_data_home();
// $XDG_CONFIG_HOME, else ~/.config.
std::optional<std::filesystem::path> xdg_config_home();

}  // namespace tavimor
