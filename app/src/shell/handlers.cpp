// Placeholder bodies until the shell lands; they keep the program linkable.
#include "shell/handlers.h"

namespace tavimor {

Status setup_app(AppHandle&, const ShellActions&, const Hotkey&) { return {}; }
void on_hotkey_pressed(AppHandle&, const ShellActions&, bool) {}
void on_second_instance(AppHandle&) {}
bool hide_main_on_close(AppHandle&, std::string_view label) { return label == "main"; }

}  // namespace tavimor
