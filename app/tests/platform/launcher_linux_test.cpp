/*
 * Checks that GioLauncher opens a folder with the desktop's default handler and passes the path on
 * unchanged. The fixture builds private XDG folders in which a small script is registered for
 * inode/directory; the script writes its first argument to a file beside itself, and recorded()
 * polls for that file. The environment must be set before the launcher is used, because GIO finds
 * handlers through it.
 */
#include "platform/launcher_linux.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "fakes/fake_services.h"

namespace tavimor {
namespace {

namespace fs = std::filesystem;

// A desktop whose default handler for folders records the path it is given.
class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path apps = tmp_.path() / "data" / "applications";
    fs::create_directories(apps);
    fs::create_directories(tmp_.path() / "config");
    handler_ = tmp_.path() / "record-folder";
    // The argument is written to .tmp and then renamed to .out, so recorded() cannot read a
    // half-written file.
    std::ofstream(handler_) << "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.out\"\n";
    ::chmod(handler_.c_str(), 0755);
    std::ofstream(apps / "record-folder.desktop") << "[Desktop Entry]\nType=Application\nName=Record\n"
                                                  << "Exec=" << handler_.native() << " %f\n"
                                                  << "MimeType=inode/directory;\n";
    std::ofstream(tmp_.path() / "config" / "mimeapps.list")
        << "[Default Applications]\ninode/directory=record-folder.desktop\n";
    setenv("XDG_DATA_HOME", (tmp_.path() / "data").c_str(), 1);
    // Names a folder that is not created, which keeps applications installed on the machine out of
    // the lookup.
    setenv("XDG_DATA_DIRS", (tmp_.path() / "none").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (tmp_.path() / "config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (tmp_.path() / "none").c_str(), 1);
  }

  // The handler runs on its own; wait until it has written what it got.
  std::optional<std::string> recorded() {
    fs::path out = handler_;
    out += ".out";
    // At most 500 waits of 10 ms, so about 5 s before a missing record counts as nothing.
    for (int i = 0; i < 500 && !fs::exists(out); ++i) ::usleep(10'000);
    if (!fs::exists(out)) return std::nullopt;
    return fakes::read_all(out);
  }

  fakes::TempDir tmp_;
  fs::path handler_;
};

TEST_F(LauncherTest, HandsTheFolderToTheDefaultHandlerWithoutAShell) {
  // Every character here means something to a shell.
  const fs::path folder = tmp_.path() / "snaps $(touch pwned) 'a' \"b\" ;`c` & %u";
  fs::create_directories(folder);

  GioLauncher launcher;
  const Status opened = launcher.open_folder(folder);
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(recorded(), folder.native());
  EXPECT_FALSE(fs::exists(tmp_.path() / "pwned"));
}

TEST_F(LauncherTest, NoHandlerIsAnError) {
  // The default entry and the application it names both go, so the private folders hold no handler
  // at all.
  fs::remove(tmp_.path() / "config" / "mimeapps.list");
  fs::remove(tmp_.path() / "data" / "applications" / "record-folder.desktop");
  GioLauncher launcher;
  const Status opened = launcher.open_folder(tmp_.path());
  ASSERT_FALSE(opened.ok());
  EXPECT_FALSE(opened.error().empty());
}

}  // namespace
}  // namespace tavimor
