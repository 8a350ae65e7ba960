/*
 * Runs setup_app() against a fake app and a temporary data folder and checks what it leaves
 * behind: the hotkey, the tray, the history database, a marker file and the main window's
 * visibility. The marker tells a first start, which keeps the main window visible, from a later
 * one, which hides it if the tray was built. Some tests then fire the callbacks stored in the tray
 * options, as a tray would after setup has returned.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "commands/hotkey_presets.h"
#include "fakes/fake_app.h"
#include "shell/handlers.h"

namespace tavimor {
namespace {

namespace fs = std::filesystem;

using fakes::read_all;

class SetupStep : public ::testing::Test {
 protected:
  SetupStep() {
    // Only named here, not created, so a first start has to make the folder itself.
    app.folders.data_dir = tmp.path() / "data";
    actions.start_selection = [this](AppHandle&) {
      ++selections;
      return Status{};
    };
  }
  fs::path marker() const { return tmp.path() / "data" / "Tavimor" / ".welcomed"; }
  // Runs the step and answers it with everything it wrote to standard error.
  std::pair<Status, std::string> run() {
    ::testing::internal::CaptureStderr();
    // GoogleTest allows one capture of standard error at a time, so a test must end its own
    // capture before it calls run().
    Status s = setup_app(app, actions, default_hotkey());
    return {std::move(s), ::testing::internal::GetCapturedStderr()};
  }

  fakes::TempDir tmp;
  fakes::FakeApp app;
  ShellActions actions;
  int selections = 0;
};

TEST_F(SetupStep, FirstStartRegistersHotkeyBuildsTrayWritesMarkerAndKeepsMainVisible) {
  const auto [status, log] = run();
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(log, "");

  EXPECT_EQ(app.hotkey_service.registered, std::vector<Hotkey>{default_hotkey()});
  EXPECT_EQ(read_all(marker()), "1");
  EXPECT_TRUE(fs::exists(tmp.path() / "data" / "Tavimor" / "history.db"));
  EXPECT_TRUE(app.window_visible("main"));
  // The tray is the only call: a first start neither shows nor hides the main window.
  EXPECT_EQ(app.calls, std::vector<std::string>{"tray main"});

  ASSERT_TRUE(app.tray.has_value());
  const TrayOptions& tray = *app.tray;
  EXPECT_EQ(tray.id, "main");
  EXPECT_EQ(tray.tooltip, "Tavimor \xe2\x80\x94 Ctrl+Shift+S to snap");
  // The dash takes three bytes in UTF-8, so the 30 characters make 32 bytes.
  EXPECT_EQ(tray.tooltip.size(), 32u);
  EXPECT_FALSE(tray.menu_on_left_click);
  EXPECT_EQ(tray.icon.pixels, app.icon.pixels);
  EXPECT_EQ(tray.icon.width, 32u);
  const std::vector<std::pair<std::string, std::string>> expected{
      {"show", "Show Tavimor"}, {"snap", "Take snap  (Ctrl+Shift+S)"}, {"folder", "Open save folder"}, {"quit", "Quit"}};
  // Stops the test on a wrong count, as the loop below indexes the menu by the expected size.
  ASSERT_EQ(tray.menu.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(tray.menu[i].id, expected[i].first);
    EXPECT_EQ(tray.menu[i].text, expected[i].second);
  }
}

TEST_F(SetupStep, LaterStartHidesMainWhateverHoldsTheMarkerName) {
  for (const bool as_folder : {false, true}) {
    SCOPED_TRACE(as_folder ? "folder" : "file");
    // Removes the last round's marker, since a folder cannot be made where a file of that name
    // remains.
    fs::remove_all(tmp.path() / "data");
    fs::create_directories(marker().parent_path());
    if (as_folder) {
      fs::create_directory(marker());
    } else {
      std::ofstream(marker()) << "anything";
    }
    app.windows["main"] = true;
    app.calls.clear();

    ASSERT_TRUE(run().first.ok());
    EXPECT_FALSE(app.window_visible("main"));
    // Hiding comes last, after the tray that offers the way back has been built.
    EXPECT_EQ(app.calls.back(), "hide main");
    // An existing marker is left as it is: a folder stays a folder, and a file keeps "anything"
    // instead of getting "1".
    EXPECT_EQ(fs::is_directory(marker()), as_folder);
    if (!as_folder) {
      EXPECT_EQ(read_all(marker()), "anything");
    }
  }
}

TEST_F(SetupStep, MarkerProblemsKeepMainVisibleWithoutAMessage) {
  // No data home at all, or a file where the program's folder should be.
  for (const bool has_data_home : {false, true}) {
    SCOPED_TRACE(has_data_home);
    fakes::FakeApp fresh;
    fs::create_directories(tmp.path() / "data");
    // Matters only in the round with a data home, where this file takes the place of the folder
    // that should hold the marker.
    std::ofstream(tmp.path() / "data" / "Tavimor") << "not a folder";
    if (has_data_home) fresh.folders.data_dir = tmp.path() / "data";

    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(setup_app(fresh, actions, default_hotkey()).ok());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(fresh.window_visible("main"));
    EXPECT_TRUE(fresh.tray.has_value());
  }
}

TEST_F(SetupStep, RefusedHotkeyEndsTheStepAfterTheHistoryWarmUp) {
  // The default hotkey uses this key, so its registration is refused.
  app.hotkey_service.held_by_others = {"KeyS"};
  const auto [status, log] = run();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().rfind("HotKey already registered: ", 0), 0u) << status.error();
  EXPECT_EQ(log, "");
  // Shows the order of the step: the history database is opened before the hotkey is registered,
  // and the tray and the marker come after. A refused hotkey therefore leaves no marker, and the
  // next start still counts as a first one.
  EXPECT_TRUE(fs::exists(tmp.path() / "data" / "Tavimor" / "history.db"));
  EXPECT_FALSE(app.tray.has_value());
  EXPECT_TRUE(app.calls.empty());
  EXPECT_FALSE(fs::exists(marker()));
}

TEST_F(SetupStep, TrayFailuresAreLoggedTheMarkerStepStillRunsAndMainStaysReachable) {
  // An empty first field selects the other cause of failure, an app without an icon, which has its
  // own log line.
  const std::pair<std::string, std::string> cases[] = {
      {"", "[tavimor] tray failed: no app icon\n"},
      {"no status icon host", "[tavimor] tray failed: no status icon host\n"},
  };
  for (const bool later_start : {false, true}) {
    for (const auto& [tray_error, line] : cases) {
      SCOPED_TRACE(line + (later_start ? " on a later start" : " on the first start"));
      fs::remove_all(tmp.path() / "data");
      if (later_start) {
        fs::create_directories(marker().parent_path());
        std::ofstream(marker()) << "1";
      }
      fakes::FakeApp fresh;
      fresh.folders.data_dir = tmp.path() / "data";
      if (tray_error.empty()) {
        // An image without pixels stands for the missing app icon.
        fresh.icon = RgbaImage{};
      } else {
        fresh.tray_error = tray_error;
      }
      ::testing::internal::CaptureStderr();
      ASSERT_TRUE(setup_app(fresh, actions, default_hotkey()).ok());
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), line);
      EXPECT_FALSE(fresh.tray.has_value());
      // On a first start the marker is written although the tray failed; on a later start it keeps
      // its content.
      EXPECT_EQ(read_all(marker()), "1");
      // With no tray icon, a hidden main window would have no way back.
      EXPECT_TRUE(fresh.window_visible("main"));
    }
  }
}

TEST_F(SetupStep, NoTrayHostLogsWhyAndBringsMainForward) {
  fs::create_directories(marker().parent_path());
  // The marker exists before the step runs, which makes this a later start.
  std::ofstream(marker()) << "1";
  ASSERT_TRUE(run().first.ok());
  ASSERT_TRUE(app.tray.has_value());
  EXPECT_FALSE(app.window_visible("main"));  // a later start: the tray is the way in

  ::testing::internal::CaptureStderr();
  // Called after setup_app() has returned, when the window is already hidden, so the callback
  // itself has to bring it back.
  app.tray->on_unavailable("no system tray took the icon within 5 s");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[tavimor] tray failed: no system tray took the icon within 5 s\n");
  EXPECT_TRUE(app.window_visible("main"));
  EXPECT_EQ(app.focused, "main");
}

TEST_F(SetupStep, NoTrayHostOnAFirstStartLeavesAMainWindowTheUserPutAway) {
  ASSERT_TRUE(run().first.ok());
  ASSERT_TRUE(app.tray.has_value());
  // The step left the window visible on this first start, so hiding it was the user's choice, and
  // the late tray failure must not undo that.
  app.windows["main"] = false;  // closed by the user meanwhile
  ::testing::internal::CaptureStderr();
  app.tray->on_unavailable("no system tray took the icon within 5 s");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[tavimor] tray failed: no system tray took the icon within 5 s\n");
  EXPECT_FALSE(app.window_visible("main"));
}

TEST_F(SetupStep, TrayCallbacksReachTheHandlers) {
  ASSERT_TRUE(run().first.ok());
  ASSERT_TRUE(app.tray.has_value());
  // Hidden first, so that the click has something to change.
  app.windows["main"] = false;

  app.tray->on_left_click(true);
  EXPECT_TRUE(app.window_visible("main"));
  EXPECT_EQ(app.focused, "main");

  app.tray->on_menu("snap");
  EXPECT_EQ(selections, 1);
  app.tray->on_menu("quit");
  // The fake app only records the exit code, so the test can go on after "quit".
  EXPECT_EQ(app.exit_code, 0);
}

}  // namespace
}  // namespace tavimor
