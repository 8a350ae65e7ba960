#pragma once
// What commands, handlers and the capture pipeline may ask of the running
// application: windows by label, events to the pages, and the framework's
// facilities. The GTK framework implements it; tests use a fake.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/image.h"
#include "platform/services.h"
#include "util/result.h"

namespace tavimor {

// One system-wide key combination; `key` is a W3C UI Events key code ("KeyS").
struct Hotkey {
  bool alt = false;
  bool control = false;
  bool shift = false;
  std::string key;
  friend bool operator==(const Hotkey&, const Hotkey&) = default;
};

class HotkeyService {
 public:
  virtual ~HotkeyService() = default;
  virtual Status unregister_all() = 0;
  // Fails with "HotKey already registered: ..." when another client holds it.
  virtual Status register_hotkey(const Hotkey& hotkey) = 0;
};

class AutostartService {
 public:
  virtual ~AutostartService() = default;
  virtual Result<bool> is_enabled() = 0;
  virtual Status enable() = 0;
  virtual Status disable() = 0;
};

// Titles and bodies longer than these are refused: notification bubbles show
// a few lines, and every message to the service stays far below what the
// session bus carries (a bus that is sent more drops the connection).
inline constexpr size_t kMaxNotificationTitleBytes = 4 * 1024;
inline constexpr size_t kMaxNotificationBodyBytes = 64 * 1024;

class Notifier {
 public:
  using Done = std::function<void(Status)>;
  virtual ~Notifier() = default;
  // Hands the notification to the service without waiting for it; fails at
  // once only for what can't be sent.
  virtual Status notify(std::string_view title, std::string_view body) = 0;
  // The same; `done` runs once, later on the main loop or at once, with the
  // service's answer or a failure once the time limit has passed.
  virtual void notify_async(std::string_view title, std::string_view body, Done done) {
    done(notify(title, body));
  }
};

struct TrayMenuItem {
  std::string id;
  std::string text;
};

struct TrayOptions {
  std::string id;  // "main"
  RgbaImage icon;
  std::string tooltip;
  std::vector<TrayMenuItem> menu;
  bool menu_on_left_click = false;
  std::function<void(std::string_view item_id)> on_menu;
  // Called for a left-button press and for its release; `pressed` tells which.
  std::function<void(bool pressed)> on_left_click;
  // Called once when no tray has shown the icon a few seconds after it was
  // made; `reason` says what was tried.
  std::function<void(std::string_view reason)> on_unavailable;
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Windows of the table, looked up by label; absent once closed.
  virtual bool has_window(std::string_view label) = 0;
  virtual Status show_window(std::string_view label) = 0;
  // Hides and waits until the display server has taken the window off screen.
  virtual Status hide_window(std::string_view label) = 0;
  virtual Status focus_window(std::string_view label) = 0;
  virtual bool window_visible(std::string_view label) = 0;
  // An opaque picture painted beneath the window's page, stretched over the
  // window, from its next showing until it is hidden; an empty image removes
  // it. The selector is on screen with its still this way at once, before
  // its page has decoded the still that it is sent.
  virtual void set_backdrop(std::string_view label, const RgbaImage& image) = 0;

  // Delivers an event with a JSON payload text to every page that listens.
  virtual Status emit(std::string_view event, std::string payload_json) = 0;

  virtual HotkeyService& hotkeys() = 0;
  virtual AutostartService& autostart() = 0;
  virtual Notifier& notifier() = 0;
  virtual Status create_tray(TrayOptions entry) = 0;
  // The window icon (32 x 32, opaque) that the tray icon copies.
  virtual const RgbaImage& window_icon() = 0;
  // Ends the event loop; the process exits with `code`.
  virtual void exit(int code) = 0;

  virtual Services& services() = 0;
};

}  // namespace tavimor
