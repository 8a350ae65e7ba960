#include "shell/tray_menu.h"

#include <memory>
#include <string>

#include "shell/selector.h"
#include "util/log.h"

namespace tavimor {

TrayOptions make_tray_spec(AppHandle& app, const ShellActions& actions, RgbaImage icon,
                           std::shared_ptr<const bool> main_hidden_at_start) {
  TrayOptions entry;
  entry.id = "main";
  entry.icon = std::move(icon);
  entry.tooltip = "Tavimor \u2014 Ctrl+Shift+S to snap";
  entry.menu = {
      {"show", "Show Tavimor"},
      {"snap", "Take snap  (Ctrl+Shift+S)"},
      {"folder", "Open save folder"},
      {"quit", "Quit"},
  };
  entry.menu_on_left_click = false;
  entry.on_menu = [&app, actions](std::string_view item_id) { on_tray_menu_event(app, actions, item_id); };
  entry.on_left_click = [&app](bool pressed) { on_tray_icon_event(app, pressed); };
  // Without a tray the icon was the only way back to a hidden main window.
  // Only the main window that the start itself hid comes back: one that the
  // user has put away since is left alone.
  entry.on_unavailable = [&app, main_hidden_at_start](std::string_view reason) {
    log_line("tray failed: " + std::string(reason));
    if (main_hidden_at_start && *main_hidden_at_start && !app.window_visible("main")) bring_main_forward(app);
  };
  return entry;
}

bool build_tray(AppHandle& app, const ShellActions& actions, std::shared_ptr<const bool> main_hidden_at_start) {
  const RgbaImage& icon = app.window_icon();
  if (icon.width == 0 || icon.height == 0 || icon.pixels.empty()) {
    log_line("tray failed: no app icon");
    return false;
  }
  if (auto s = app.create_tray(make_tray_spec(app, actions, icon, std::move(main_hidden_at_start))); !s) {
    log_line("tray failed: " + s.error());
    return false;
  }
  return true;
}

void on_tray_menu_event(AppHandle& app, const ShellActions& actions, std::string_view item_id) {
  if (item_id == "show") {
    bring_main_forward(app);
  } else if (item_id == "snap") {
    run_selector(app, actions, "Tavimor");
  } else if (item_id == "folder") {
    // Always the default folder: the tray does not know the page's custom one.
    if (actions.open_snaps_dir) (void)actions.open_snaps_dir(app, std::nullopt);
  } else if (item_id == "quit") {
    app.exit(0);
  }
}

void on_tray_icon_event(AppHandle& app, bool /*pressed*/) {
  // Both the press and the release of a left click bring the window forward.
  bring_main_forward(app);
}

}  // namespace tavimor
