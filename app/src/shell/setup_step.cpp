#include <memory>

#include "commands/history_db.h"
#include "shell/first_run_marker.h"
#include "shell/handlers.h"
#include "shell/tray_menu.h"

namespace tavimor {

Status setup_app(AppHandle& app, const ShellActions& actions, const Hotkey& default_hotkey) {
  // Creates or migrates the history early; its commands report their own errors later.
  (void)touch_history_db(app.services());
  if (auto s = app.hotkeys().register_hotkey(default_hotkey); !s) return s;
  auto main_hidden = std::make_shared<bool>(false);
  const bool has_tray = build_tray(app, actions, main_hidden);
  apply_first_run_marker(app);
  *main_hidden = !app.window_visible("main");
  // Without a tray icon a hidden main window could not be reached again.
  if (!has_tray) bring_main_forward(app);
  return {};
}

}  // namespace tavimor
