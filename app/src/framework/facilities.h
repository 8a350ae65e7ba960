#pragma once
// The desktop facilities the GTK application is assembled from. Each is made
// once at start, after GTK has opened the display.
#include <functional>
#include <memory>

#include "framework/app_handle.h"

namespace tavimor {

// A tray icon kept alive for as long as the object lives.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
};

// System-wide hotkeys on the X server; `on_key` gets true for a press of the
// registered combination and false for its release (held keys fire once).
std::unique_ptr<HotkeyService> make_hotkey_service(std::function<void(bool pressed)> on_key);
// Launch at login for the running program, with no extra arguments.
std::unique_ptr<AutostartService> make_autostart_service();
std::unique_ptr<Notifier> make_notifier();
Result<std::unique_ptr<TrayIcon>> make_tray_icon(TrayOptions entry);

}  // namespace tavimor
