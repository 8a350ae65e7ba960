/*
 * Stands in for the application behind the AppHandle interface, so that commands run without real
 * windows or system services. A test sets the public fields first to choose states and failures,
 * passes the object to a command, then reads the same fields to see what happened. The accessors
 * hand out the member fakes, and the Services object is built over those same members, so a folder
 * set on the app is the one a command resolves.
 */
#pragma once
// A fake application: windows by label, recorded events, fake facilities.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fakes/fake_services.h"
#include "framework/app_handle.h"

namespace tavimor::fakes {

struct SentEvent {
  std::string name;
  std::string payload;
};

class FakeHotkeys : public HotkeyService {
 public:
  std::vector<Hotkey> registered;
  std::set<std::string> held_by_others;  // key codes another client holds
  // Counted apart from the list, because an empty list alone cannot tell a release from nothing
  // ever having been registered.
  int unregister_calls = 0;
  Status unregister_all() override {
    ++unregister_calls;
    registered.clear();
    return {};
  }
  Status register_hotkey(const Hotkey& h) override;
};

class FakeAutostart : public AutostartService {
 public:
  bool enabled = false;
  // While set, the calls fail with this text before the switch is read or changed, so enabled
  // keeps its earlier value.
  std::optional<std::string> error;
  Result<bool> is_enabled() override {
    if (error) return err(*error);
    return enabled;
  }
  Status enable() override {
    if (error) return err(*error);
    enabled = true;
    return {};
  }
  Status disable() override;
};

class FakeNotifier : public Notifier {
 public:
  std::vector<std::pair<std::string, std::string>> shown;
  Status notify(std::string_view title, std::string_view body) override {
    // Builds strings from the views, so the record stays valid after the caller's text is gone.
    shown.emplace_back(title, body);
    return {};
  }
};

class FakeApp : public AppHandle {
 public:
  FakeApp();

  // label -> visible; a label missing here is a closed window.
  std::map<std::string, bool, std::less<>> windows{{"main", true}, {"overlay", false}, {"editor", false}};
  std::string focused;
  // "show overlay", "hide overlay", "focus overlay", "emit tavimor:frozen",
  // "backdrop overlay 40x30", "backdrop overlay none"
  std::vector<std::string> calls;
  std::map<std::string, RgbaImage, std::less<>> backdrops;  // until the window is hidden
  std::vector<SentEvent> events;
  std::optional<std::string> emit_error, show_error, focus_error, hide_error, tray_error;
  std::optional<TrayOptions> tray;
  // Empty until exit is called, which tells an exit with code 0 from no exit at all.
  std::optional<int> exit_code;
  RgbaImage icon;

  FakeScreen screen;
  FakeClipboard clipboard;
  FakeFolders folders;
  FakeLauncher launcher;
  FakeClock clock;
  FakeSecretStore secrets;
  // Must stay below the six fakes it is built from, since members are initialised in the order
  // they are declared.
  Services svc{screen, clipboard, folders, launcher, clock, secrets};
  FakeHotkeys hotkey_service;
  FakeAutostart autostart_service;
  FakeNotifier notifier_service;

  // Makes the screen, clipboard and clock report into `calls` as well.
  void trace_services() {
    // All three write to the one vector, so a test can check their order relative to the window
    // calls. The pointers lead into this object and are good only as long as it lives.
    screen.trace = &calls;
    clipboard.trace = &calls;
    clock.trace = &calls;
  }

  // Tests for the label and not its value: a hidden window, stored as false, still exists. The
  // transparent std::less<> lets the view be looked up without making a string.
  bool has_window(std::string_view label) override { return windows.count(label) > 0; }
  Status show_window(std::string_view label) override;
  Status hide_window(std::string_view label) override;
  Status focus_window(std::string_view label) override;
  bool window_visible(std::string_view label) override;
  void set_backdrop(std::string_view label, const RgbaImage& image) override;
  Status emit(std::string_view event, std::string payload_json) override;
  HotkeyService& hotkeys() override { return hotkey_service; }
  AutostartService& autostart() override { return autostart_service; }
  Notifier& notifier() override { return notifier_service; }
  Status create_tray(TrayOptions entry) override;
  const RgbaImage& window_icon() override { return icon; }
  // Only records the code and returns, so the test goes on running after the command asks to exit.
  void exit(int code) override { exit_code = code; }
  Services& services() override { return svc; }
};

}  // namespace tavimor::fakes
