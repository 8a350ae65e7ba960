/*
 * Runs the settings commands against a fake application and checks both what they return and what
 * they leave behind in the fakes. The hotkey tests compare the registered combination and the
 * exact stderr line, the autostart test follows the switch on and off, and the folder tests look
 * at the disk as well as the returned text. Each test builds its own FakeApp, so no registration,
 * error or folder carries over.
 */
#include "commands/settings_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "commands/hotkey_presets.h"
#include "fakes/fake_app.h"

namespace tavimor {
namespace {

namespace fs = std::filesystem;

Hotkey combo(bool alt, bool control, bool shift, const char* key) {
  return Hotkey{.alt = alt, .control = control, .shift = shift, .key = key};
}

TEST(SetHotkeyPreset, RegistersThePresetsCombinationAndLogsTheNameAsSent) {
  const Hotkey ctrl_shift_s = combo(false, true, true, "KeyS");
  const std::pair<std::string, Hotkey> cases[] = {
      {"ctrl-shift-s", ctrl_shift_s},
      {"ctrl-shift-a", combo(false, true, true, "KeyA")},
      {"alt-shift-s", combo(true, false, true, "KeyS")},
      {"alt-ctrl-backquote", combo(true, true, false, "Backquote")},
      {"printscreen", combo(false, false, false, "PrintScreen")},
      {"alt-printscreen", combo(true, false, false, "PrintScreen")},
      // Anything else, compared exactly, gives the default.
      {"CTRL-SHIFT-A", ctrl_shift_s},
      {"", ctrl_shift_s},
      {"ctrl-shift-a ", ctrl_shift_s},
      {"f12", ctrl_shift_s},
  };
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name);
    fakes::FakeApp app;
    // A hotkey is already held before the change, registered straight on the service so that it
    // does not add to unregister_calls.
    ASSERT_TRUE(app.hotkey_service.register_hotkey(default_hotkey()).ok());

    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(set_hotkey_preset(app, name).ok());
    // The log carries the name as sent even when the default was used: "f12" is logged as f12
    // although Ctrl+Shift+S is what gets registered.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[tavimor] hotkey \xe2\x86\x92 " + name + "\n");
    EXPECT_EQ(app.hotkey_service.unregister_calls, 1);
    // Comparing the whole list shows that the old combination was replaced, not joined by the new
    // one.
    EXPECT_EQ(app.hotkey_service.registered, std::vector<Hotkey>{expected});
  }
  EXPECT_EQ(default_hotkey(), ctrl_shift_s);
}

TEST(SetHotkeyPreset, ANameWithALineEndIsLoggedOnOneVisibleLine) {
  fakes::FakeApp app;
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(set_hotkey_preset(app, "f1\n[tavimor] saved /etc/passwd\r\x1b[2K").ok());
  // The line feed, carriage return and escape byte come out as the visible text \n, \r and \x1b,
  // so the only real line end is the one that closes the entry.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[tavimor] hotkey \xe2\x86\x92 f1\\n[tavimor] saved /etc/passwd\\r\\x1b[2K\n");
  EXPECT_EQ(app.hotkey_service.registered, std::vector<Hotkey>{default_hotkey()});
}

TEST(SetHotkeyPreset, RefusedCombinationLeavesNoHotkey) {
  fakes::FakeApp app;
  ASSERT_TRUE(app.hotkey_service.register_hotkey(default_hotkey()).ok());
  // Only the new key is refused. The old hotkey is released before the new one is tried, so the
  // failure leaves the list empty, and no log line is written.
  app.hotkey_service.held_by_others = {"PrintScreen"};

  ::testing::internal::CaptureStderr();
  const auto s = set_hotkey_preset(app, "printscreen");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "hotkey register failed (printscreen): HotKey already registered: PrintScreen");
  EXPECT_TRUE(app.hotkey_service.registered.empty());
}

TEST(Autostart, ReportsAndSwitchesThroughTheService) {
  fakes::FakeApp app;
  EXPECT_FALSE(*is_autostart(app));
  ASSERT_TRUE(set_autostart(app, true).ok());
  EXPECT_TRUE(*is_autostart(app));
  ASSERT_TRUE(set_autostart(app, false).ok());

  // Autostart is already off here, and switching it off again is an error that the command passes
  // on, not a silent success.
  const auto missing = set_autostart(app, false);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

  app.autostart_service.error = "Permission denied (os error 13)";
  EXPECT_EQ(is_autostart(app).error(), "Permission denied (os error 13)");
}

TEST(GetSnapsDir, AnswersTheDefaultFolderAndCreatesIt) {
  fakes::TempDir tmp;
  fakes::FakeApp app;
  // The byte FF is never valid in UTF-8. The returned text has U+FFFD (EF BF BD) in its place,
  // while the folder on disk keeps the raw byte, so the two names differ.
  app.folders.pictures_dir = tmp.path() / "Pictures\xff";
  app.folders.data_dir = tmp.path() / "data";

  const auto first = get_snaps_dir(app);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(*first, tmp.path().string() + "/Pictures\xef\xbf\xbd/Tavimor");
  EXPECT_TRUE(fs::is_directory(tmp.path() / "Pictures\xff" / "Tavimor"));
  // The folder exists by the second call, which must succeed with the same answer.
  EXPECT_EQ(*get_snaps_dir(app), *first);
}

TEST(GetSnapsDir, PassesOnTheResolverFailure) {
  fakes::FakeApp app;
  // No folder has been set on this app, so resolving one fails before there is a path to create.
  const auto s = get_snaps_dir(app);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "no data dir");
}

}  // namespace
}  // namespace tavimor
