/*
 * Checks how hotkey, tray, second-start and window-close events turn into actions, window calls
 * and notifications. The fixture fills ShellActions with callbacks that record their use and can
 * fail, and FakeApp records the window calls, the notifications shown and the exit code. Each test
 * calls the handlers directly and then reads these records.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_app.h"
#include "shell/handlers.h"

namespace tavimor {
namespace {

using Notes = std::vector<std::pair<std::string, std::string>>;

// GoogleTest makes a new fixture for each test, so the counters start at zero. The callbacks
// capture this and must not be called after the fixture is gone.
class Handlers : public ::testing::Test {
 protected:
  Handlers() {
    // The window exists but is hidden; a label missing from the map stands for a window that does
    // not exist.
    app.windows["main"] = false;
    actions.start_selection = [this](AppHandle&) -> Status {
      ++selections;
      if (selection_error) return err(*selection_error);
      return {};
    };
    actions.open_snaps_dir = [this](AppHandle&, const std::optional<std::string>& dir) -> Status {
      opened_dirs.push_back(dir);
      // Fails on each call, so the tests can show that this error is not passed on to the user.
      return err("no file manager");
    };
  }

  fakes::FakeApp app;
  ShellActions actions;
  int selections = 0;
  std::optional<std::string> selection_error;
  std::vector<std::optional<std::string>> opened_dirs;
};

TEST_F(Handlers, HotkeyPressStartsSelectorAndReleaseDoesNothing) {
  on_hotkey_pressed(app, actions, false);
  EXPECT_EQ(selections, 0);
  on_hotkey_pressed(app, actions, true);
  EXPECT_EQ(selections, 1);
  EXPECT_TRUE(app.notifier_service.shown.empty());
}

TEST_F(Handlers, SelectorFailureNotifiesWithTheSourcesTitle) {
  selection_error = "no monitor";
  on_hotkey_pressed(app, actions, true);
  on_tray_menu_event(app, actions, "snap");
  EXPECT_EQ(app.notifier_service.shown,
            (Notes{{"Tavimor hotkey", "Selector failed: no monitor"}, {"Tavimor", "Selector failed: no monitor"}}));
}

TEST_F(Handlers, MissingActionsCountAsFailures) {
  // No callback is set. The hotkey reports that as a failed selector, while the folder item stays
  // silent, so two events give one notification.
  const ShellActions none;
  on_hotkey_pressed(app, none, true);
  on_tray_menu_event(app, none, "folder");
  EXPECT_EQ(app.notifier_service.shown, (Notes{{"Tavimor hotkey", "Selector failed: selector not available"}}));
}

TEST_F(Handlers, TrayMenuItems) {
  struct Case {
    std::string id;
    std::vector<std::string> calls;
    int selections;
    size_t folders;
    std::optional<int> exit_code;
  };
  // Ids are matched exactly, case included: "Show" and the empty id do nothing. Each case states
  // the whole expected effect, so an item with an extra side effect fails too.
  const Case cases[] = {
      {"show", {"show main", "focus main"}, 0, 0, std::nullopt},
      {"snap", {}, 1, 0, std::nullopt},
      {"folder", {}, 0, 1, std::nullopt},
      {"quit", {}, 0, 0, 0},
      {"Show", {}, 0, 0, std::nullopt},
      {"", {}, 0, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Calls and the exit code would carry over between cases, so each gets its own app; the
    // fixture's own counters are reset by hand.
    fakes::FakeApp fresh;
    selections = 0;
    opened_dirs.clear();
    on_tray_menu_event(fresh, actions, c.id);
    EXPECT_EQ(fresh.calls, c.calls);
    EXPECT_EQ(selections, c.selections);
    EXPECT_EQ(opened_dirs.size(), c.folders);
    EXPECT_EQ(fresh.exit_code, c.exit_code);
    // The folder's failure is dropped without a trace.
    EXPECT_TRUE(fresh.notifier_service.shown.empty());
  }
  on_tray_menu_event(app, actions, "folder");
  // The tray item names no folder, so the action receives nullopt rather than a path.
  EXPECT_EQ(opened_dirs, std::vector<std::optional<std::string>>{std::nullopt});
}

TEST_F(Handlers, LeftClickPressAndReleaseAndSecondStartBringMainForward) {
  on_tray_icon_event(app, true);
  on_tray_icon_event(app, false);
  on_second_instance(app);
  // Three events give three pairs of calls: press and release each bring the window forward.
  EXPECT_EQ(app.calls, (std::vector<std::string>{"show main", "focus main", "show main", "focus main", "show main",
                                                 "focus main"}));
  EXPECT_TRUE(app.window_visible("main"));
  EXPECT_EQ(app.focused, "main");
}

TEST_F(Handlers, BringingMainForwardFocusesEvenWhenShowFailsAndSkipsAMissingWindow) {
  // The failed show must not stop the focus call that follows it.
  app.show_error = "cannot show";
  on_second_instance(app);
  EXPECT_EQ(app.calls, (std::vector<std::string>{"show main", "focus main"}));

  app.calls.clear();
  app.windows.erase("main");
  on_tray_menu_event(app, actions, "show");
  on_tray_icon_event(app, true);
  EXPECT_TRUE(app.calls.empty());
}

TEST_F(Handlers, ClosingMainHidesItAndOtherWindowsClose) {
  app.windows["main"] = true;
  app.hide_error = "cannot hide";
  // True means the close was turned into a hide. It is answered even though hiding fails here, so
  // an error does not let the main window close.
  EXPECT_TRUE(hide_main_on_close(app, "main"));
  EXPECT_EQ(app.calls, std::vector<std::string>{"hide main"});

  app.calls.clear();
  for (const char* label : {"overlay", "editor"}) {
    // False leaves the close to go ahead, and the handler makes no window call of its own.
    EXPECT_FALSE(hide_main_on_close(app, label)) << label;
  }
  EXPECT_TRUE(app.calls.empty());
}

}  // namespace
}  // namespace tavimor
