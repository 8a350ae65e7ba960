/*
 * Builds the command table, the shell actions and the start hotkey, then hangs them on the
 * builder's callbacks and gives control to its run. Commands from a page go through the
 * dispatcher, and their outcome is turned into a result.
 */
#include "main/run_app.h"

#include "commands/dispatcher.h"
#include "commands/hotkey_presets.h"
#include "framework/app_builder.h"
#include "main/app_config.h"
#include "main/command_table.h"
#include "shell/handlers.h"

namespace tavimor {

int run_app(int argc, char** argv) {
  const CommandBodies bodies = make_command_bodies();
  const ShellActions actions = make_shell_actions();
  const Hotkey start_hotkey = default_hotkey();

  // The callbacks below hold bodies, actions and start_hotkey by reference, so these locals must
  // outlive the run call.
  AppBuilder builder;
  builder.single_instance([](AppHandle& app) { on_second_instance(app); })
      .file_access()
      .dialogs()
      .notifications()
      .opener(/*link_click_rule=*/true)
      .autostart()
      .global_hotkeys([&actions](AppHandle& app, bool pressed) { on_hotkey_pressed(app, actions, pressed); })
      .on_close_requested([](AppHandle& app, std::string_view label) { return hide_main_on_close(app, label); })
      .setup([&actions, &start_hotkey](AppHandle& app) { return setup_app(app, actions, start_hotkey); })
      .commands([&bodies](AppHandle& app, std::string_view name, const nlohmann::json& args) -> Result<std::string> {
        auto reply = dispatch_command(bodies, app, name, CommandArgs{args});
        // An empty reply means no such command; a reply that is not ok carries its failure text.
        if (!reply) return err(not_found_text(name));
        if (!reply->ok) return err(reply->text);
        return reply->text;
      });
  return builder.run(app_config(), argc, argv);
}

}  // namespace tavimor
