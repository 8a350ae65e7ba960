/*
 * Carries out the settings commands through the app's folder, autostart and hotkey services, and
 * puts these functions in their command slots.
 */
#include "commands/settings_commands.h"

#include <optional>

#include "commands/hotkey_presets.h"
#include "commands/snaps_folder.h"
#include "util/log.h"
#include "util/utf8.h"

namespace tavimor {

Result<std::string> get_snaps_dir(AppHandle& app) {
  auto dir = resolve_save_folder(app.services().folders, std::nullopt);
  if (!dir) return err(dir.error());
  return path_text(*dir);
}

Result<bool> is_autostart(AppHandle& app) { return app.autostart().is_enabled(); }

Status set_autostart(AppHandle& app, bool enable) {
  return enable ? app.autostart().enable() : app.autostart().disable();
}

Status set_hotkey_preset(AppHandle& app, const std::string& preset) {
  HotkeyService& hotkeys = app.hotkeys();
  (void)hotkeys.unregister_all();
  // An unknown preset is not refused here: hotkey_for_preset turns it into the default
  // combination, while the error and log texts still show the name as given.
  if (auto s = hotkeys.register_hotkey(hotkey_for_preset(preset)); !s) {
    return err("hotkey register failed (" + preset + "): " + s.error());
  }
  log_line("hotkey → " + preset);
  return {};
}

// Until this has run, dispatch_command finds these slots unfilled unless something else sets them.
void register_settings_commands(CommandBodies& bodies) {
  bodies.get_snaps_dir = get_snaps_dir;
  bodies.is_autostart = is_autostart;
  bodies.set_autostart = set_autostart;
  bodies.set_hotkey_preset = set_hotkey_preset;
}

}  // namespace tavimor
