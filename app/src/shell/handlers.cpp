/*
 * Brings the main window forward for a second start, hides it in place of closing, and hands
 * hotkey presses to the selector.
 */
#include "shell/handlers.h"

#include "commands/window_labels.h"
#include "shell/selector.h"

namespace tavimor {

void bring_main_forward(AppHandle& app) {
  if (!app.has_window(kWindowMain)) return;
  (void)app.show_window(kWindowMain);
  (void)app.focus_window(kWindowMain);
}

void on_hotkey_pressed(AppHandle& app, const ShellActions& actions, bool pressed) {
  // Without this the release of the key would start a second selection.
  if (!pressed) return;
  run_selector(app, actions, "Tavimor hotkey");
}

void on_second_instance(AppHandle& app) { bring_main_forward(app); }

bool hide_main_on_close(AppHandle& app, std::string_view label) {
  if (label != kWindowMain) return false;
  (void)app.hide_window(kWindowMain);
  return true;
}

}  // namespace tavimor
