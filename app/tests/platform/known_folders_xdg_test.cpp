/*
 * Checks where XdgKnownFolders finds the pictures folder and the data home, with a temporary
 * folder as the home. Pictures come from user-dirs.dirs in the config folder, the data home from
 * XDG_DATA_HOME or else from the home folder, so each test sets up its files and environment
 * before it asks.
 */
#include "platform/known_folders_xdg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "fakes/fake_services.h"

namespace tavimor {
namespace {

namespace fs = std::filesystem;

// GLib reads the user folders once per process; each test runs in its own process.
TEST(XdgKnownFolders, PicturesFromUserDirsAndDataHomeFromEnvironment) {
  fakes::TempDir home;
  fs::create_directories(home.path() / "config");
  std::ofstream(home.path() / "config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/My Pictures\"\n";
  setenv("HOME", home.path().c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);

  XdgKnownFolders folders;
  EXPECT_EQ(folders.pictures(), home.path() / "My Pictures");
  EXPECT_EQ(folders.data_home(), home.path() / "data");
  // The same object is asked again: data_home() follows the environment at the time of the call.
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(folders.data_home(), home.path() / ".local/share");
}

TEST(XdgKnownFolders, PicturesTurnedOffAsTheHomeFolderIsNone) {
  fakes::TempDir home;
  fs::create_directories(home.path() / "config");
  // The bare home folder is how a turned-off folder is written; it must not come back as the
  // pictures folder.
  std::ofstream(home.path() / "config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/\"\n";
  setenv("HOME", home.path().c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
  XdgKnownFolders folders;
  EXPECT_EQ(folders.pictures(), std::nullopt);
}

TEST(XdgKnownFolders, NoPicturesWithoutUserDirs) {
  fakes::TempDir home;
  setenv("HOME", home.path().c_str(), 1);
  // This config folder is never created, so there is no user-dirs.dirs to read.
  setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
  XdgKnownFolders folders;
  EXPECT_EQ(folders.pictures(), std::nullopt);
}

}  // namespace
}  // namespace tavimor
