/*
 * Checks the rules for choosing XDG base folders and user folders. xdg_dir() and
 * user_dir_unless_home() take their inputs as arguments and are tested with tables of cases, while
 * xdg_data_home() and xdg_config_home() read the process environment, which the last test sets and
 * clears. An empty optional means that there is no usable folder.
 */
#include "platform/xdg_dirs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fakes/fake_services.h"

namespace tavimor {
namespace {

TEST(XdgDirs, EnvironmentFirstThenHome) {
  const std::optional<std::filesystem::path> home{"/home/ann"};
  const struct {
    const char* env;
    std::optional<std::filesystem::path> home;
    std::optional<std::filesystem::path> want;
  } cases[] = {
      {"/data/ann", home, "/data/ann"},
      {"relative/data", home, "/home/ann/.local/share"},  // only absolute paths count
      {"", home, "/home/ann/.local/share"},
      {nullptr, home, "/home/ann/.local/share"},
      {"/data/ann", std::nullopt, "/data/ann"},
      {nullptr, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // A null pointer must not be streamed, hence the replacement text for the unset cases.
    EXPECT_EQ(xdg_dir(c.env, c.home, ".local/share"), c.want) << (c.env ? c.env : "(unset)");
  }
}

TEST(XdgDirs, AUserFolderThatIsTheHomeFolderCountsAsUnset) {
  fakes::TempDir tmp;
  const auto home = tmp.path() / "ann";
  std::filesystem::create_directories(home / "Pictures");
  // The link's path differs from the home path but leads to the same folder, so comparing the text
  // alone would miss it.
  std::filesystem::create_symlink(home, tmp.path() / "home-link");
  const auto pictures = home / "Pictures";
  const struct {
    std::string dir;
    std::optional<std::filesystem::path> want;
  } cases[] = {
      {pictures.string(), pictures},
      {home.string() + "/", std::nullopt},  // what xdg-user-dirs writes for a turned-off folder
      {home.string(), std::nullopt},
      {home.string() + "//.", std::nullopt},
      {pictures.string() + "/..", std::nullopt},
      {(tmp.path() / "home-link").string(), std::nullopt},
      {"/", "/"},
      {"relative", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(user_dir_unless_home(c.dir.c_str(), home), c.want) << c.dir;
  EXPECT_EQ(user_dir_unless_home(nullptr, home), std::nullopt);
  // Without a home folder the check has nothing to match, so even this path is kept.
  EXPECT_EQ(user_dir_unless_home(home.c_str(), {}), home) << "no home folder to compare with";
}

TEST(XdgDirs, ReadsTheEnvironment) {
  setenv("HOME", "/home/ann", 1);
  setenv("XDG_DATA_HOME", "/data/ann", 1);
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(xdg_data_home(), std::filesystem::path("/data/ann"));
  // Falls back to HOME because its own variable is unset, while the data home above ignores HOME.
  EXPECT_EQ(xdg_config_home(), std::filesystem::path("/home/ann/.config"));

  // Without HOME the account's home folder stands in.
  unsetenv("HOME");
  unsetenv("XDG_DATA_HOME");
  // The account's real home differs between machines, so only the shape of the result is checked.
  const auto data = xdg_data_home();
  ASSERT_TRUE(data.has_value());
  EXPECT_TRUE(data->is_absolute());
  EXPECT_EQ(data->filename(), "share");
}

}  // namespace
}  // namespace tavimor
