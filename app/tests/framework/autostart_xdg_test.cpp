/*
 * Checks the autostart entry first as plain text and then as a file on disk. The text tests feed
 * strings to entry_enabled and compare what exec_value and entry_text produce. The XdgAutostart
 * tests work in a temporary folder, use entry_text as the expected file content, and cover
 * enabling, disabling, entries written by others and failures.
 */
#include "framework/autostart_xdg.h"

#include <gtest/gtest.h>

#include <fstream>

#include "fakes/fake_services.h"

namespace tavimor {
namespace {

using fakes::TempDir;
namespace fs = std::filesystem;

// Opening a stream does not create folders, so the parent comes first. The temporary stream is
// closed when the statement ends, so the text is on file before the next call reads it.
void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Only keys in the [Desktop Entry] group count: a Hidden=true under [Other] changes nothing, and
// an Exec under another group does not turn the entry on. A disabled mark wins whether it stands
// before or after Exec. Blanks around "=" and CRLF line ends are accepted, while an empty Exec
// means off.
TEST(AutostartEntry, EnabledWhenItHasExecAndNoDisabledMark) {
  const struct {
    const char* text;
    bool enabled;
  } cases[] = {
      {"[Desktop Entry]\nType=Application\nExec=\"/usr/bin/tavimor\" \n", true},
      {"[Desktop Entry]\nExec=/somewhere/else --flag\n", true},  // the command is not compared
      {"# comment\n[Desktop Entry]\r\nExec = x\r\n", true},
      {"[Desktop Entry]\nName=Tavimor\n", false},
      {"[Desktop Entry]\nExec=\n", false},
      {"[Desktop Action x]\nExec=x\n", false},
      {"[Desktop Entry]\nExec=x\nHidden=true\n", false},
      {"[Desktop Entry]\nHidden=true\nExec=x\n", false},
      {"[Desktop Entry]\nExec=x\nHidden=false\n", true},
      {"[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=false\n", false},
      {"[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=true\n", true},
      {"[Desktop Entry]\nExec=x\n[Other]\nHidden=true\n", true},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(entry_enabled(c.text), c.enabled) << c.text;
}

// The two escaping steps multiply: one backslash in the path becomes two inside the quotes and
// four in the file, and a quote ends up with two backslashes before it.
TEST(AutostartEntry, ExecQuotesThePathAndEndsWithABlank) {
  const struct {
    const char* path;
    const char* exec;
  } cases[] = {
      {"/usr/bin/tavimor", R"("/usr/bin/tavimor" )"},
      {"/opt/my apps/tavimor", R"("/opt/my apps/tavimor" )"},
      // Inside the quotes ", `, $ and \ take a backslash; % doubles; then the
      // string value escapes every backslash once more.
      {"/a\"b`c$d\\e%f", R"("/a\\"b\\`c\\$d\\\\e%%f" )"},
  };
  for (const auto& c : cases) EXPECT_EQ(exec_value(c.path), c.exec) << c.path;
  EXPECT_EQ(entry_text("/usr/bin/tavimor"),
            "[Desktop Entry]\nType=Application\nName=Tavimor\n"
            "Comment=Snap a region of the screen as a picture or a short animation\n"
            "Icon=com.tavimor.app\nExec=\"/usr/bin/tavimor\" \n");
}

TEST(XdgAutostart, EnableWritesTheEntryAndDisableRemovesIt) {
  TempDir tmp;
  const fs::path dir = tmp.path() / "config" / "autostart";  // not there yet
  // Neither "config" nor "autostart" exists, so enable() has to create both levels.
  XdgAutostart autostart(dir, fs::path("/usr/bin/tavimor"));

  // A missing folder reads as off, not as an error.
  ASSERT_TRUE(autostart.is_enabled().ok());
  EXPECT_FALSE(*autostart.is_enabled());

  ASSERT_TRUE(autostart.enable().ok());
  EXPECT_EQ(fakes::read_all(dir / "Tavimor.desktop"), entry_text("/usr/bin/tavimor"));
  EXPECT_TRUE(*autostart.is_enabled());
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // no temp file left

  ASSERT_TRUE(autostart.disable().ok());
  EXPECT_FALSE(fs::exists(dir / "Tavimor.desktop"));
  EXPECT_FALSE(*autostart.is_enabled());

  // Disabling twice is an error, because the second call finds no file to remove.
  const Status again = autostart.disable();
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "No such file or directory (os error 2)");
}

// An entry that starts another path still counts as on, since the command is not compared.
// Enabling replaces the whole file, which drops the mark and the old path together.
TEST(XdgAutostart, EnableClearsADisabledMarkAndReadsOtherPathsAsOn) {
  TempDir tmp;
  const fs::path entry = tmp.path() / "Tavimor.desktop";
  XdgAutostart autostart(tmp.path(), fs::path("/usr/bin/tavimor"));

  write_file(entry, "[Desktop Entry]\nExec=\"/old/place/tavimor\" \nX-GNOME-Autostart-enabled=false\n");
  EXPECT_FALSE(*autostart.is_enabled());
  ASSERT_TRUE(autostart.enable().ok());
  EXPECT_TRUE(*autostart.is_enabled());
  EXPECT_EQ(fakes::read_all(entry), entry_text("/usr/bin/tavimor"));

  write_file(entry, "[Desktop Entry]\nExec=\"/old/place/tavimor\" \n");
  EXPECT_TRUE(*autostart.is_enabled());
}

TEST(XdgAutostart, FailuresCarryTheSystemText) {
  TempDir tmp;
  // With a plain file in the folder's place, enable() fails with the system's text, yet
  // is_enabled() still answers off.
  write_file(tmp.path() / "autostart", "a file where the folder belongs");
  XdgAutostart blocked(tmp.path() / "autostart", fs::path("/usr/bin/tavimor"));
  const Status enabled = blocked.enable();
  ASSERT_FALSE(enabled.ok());
  EXPECT_EQ(enabled.error(), "Not a directory (os error 20)");
  EXPECT_FALSE(*blocked.is_enabled());

  // Without any folder even is_enabled() fails, unlike the case of a folder that does not exist
  // yet.
  XdgAutostart nowhere(std::nullopt, fs::path("/usr/bin/tavimor"));
  EXPECT_FALSE(nowhere.is_enabled().ok());
  EXPECT_FALSE(nowhere.enable().ok());
  EXPECT_FALSE(nowhere.disable().ok());

  // The program path is itself a result; enable() passes its error on and must leave no entry
  // behind.
  XdgAutostart unknown_program(tmp.path() / "ok", err("No such file or directory (os error 2)"));
  const Status unknown = unknown_program.enable();
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(tmp.path() / "ok" / "Tavimor.desktop"));
}

}  // namespace
}  // namespace tavimor
