/*
 * Gathers the program's facilities and handlers through chained calls that only store them, then
 * starts the application in run. GtkApp gets the builder itself and reads the stored handlers from
 * it, so the calls belong before run. There the order matters: GTK opens the display, the
 * single-instance claim is settled before any window is made, and the setup step runs once the
 * windows exist, just before the event loop.
 */
#include "framework/app_builder.h"

#include <cstdio>
#include <cstdlib>

#include "framework/gtk_app.h"
#include "framework/single_instance.h"

namespace tavimor {

namespace {

// Why GTK could not open a display: the program speaks X11 only, which on a
// Wayland session means XWayland.
std::string no_display_text(const char* display, const char* wayland_display) {
  // An empty variable counts as unset. With DISPLAY ":5" and a Wayland display set, the result is
  // "cannot open the X11 display :5: Tavimor needs X11; on this Wayland session, turn on
  // XWayland".
  std::string text = "cannot open the X11 display";
  if (display != nullptr && *display != '\0') {
    text += std::string(" ") + display;
  } else {
    text += " (DISPLAY is not set)";
  }
  text += ": Tavimor needs X11";
  if (wayland_display != nullptr && *wayland_display != '\0') text += "; on this Wayland session, turn on XWayland";
  return text;
}

}  // namespace

AppBuilder& AppBuilder::single_instance(std::function<void(AppHandle&)> on_second_start) {
  guard_ = true;
  on_second_start_ = std::move(on_second_start);
  return *this;
}

AppBuilder& AppBuilder::file_access() {
  pages_.file_access = true;
  return *this;
}

AppBuilder& AppBuilder::dialogs() {
  pages_.dialogs = true;
  return *this;
}

AppBuilder& AppBuilder::notifications() {
  pages_.notifications = true;
  return *this;
}

AppBuilder& AppBuilder::opener(bool link_click_rule) {
  pages_.opener = true;
  pages_.link_click_rule = link_click_rule;
  return *this;
}

AppBuilder& AppBuilder::autostart() {
  autostart_ = true;
  return *this;
}

AppBuilder& AppBuilder::global_hotkeys(std::function<void(AppHandle&, bool)> on_key) {
  hotkeys_ = true;
  on_key_ = std::move(on_key);
  return *this;
}

// With no handler stored, GtkApp::on_delete vetoes nothing and the window closes.
AppBuilder& AppBuilder::on_close_requested(std::function<bool(AppHandle&, std::string_view)> handler) {
  on_close_ = std::move(handler);
  return *this;
}

AppBuilder& AppBuilder::setup(std::function<Status(AppHandle&)> step) {
  setup_ = std::move(step);
  return *this;
}

AppBuilder& AppBuilder::commands(CommandHandler handler) {
  commands_ = std::move(handler);
  return *this;
}

int AppBuilder::run(const AppConfig& config, int argc, char** argv) {
  const auto failed_to_start = [&](const std::string& text) {
    std::fprintf(stderr, "%s failed to start: %s\n", config.identity.name.c_str(), text.c_str());
    return 1;
  };
  const auto failed_setup = [](const std::string& text) {
    std::fprintf(stderr, "Failed to setup app: %s\n", text.c_str());
    return 1;
  };

  g_set_prgname(config.identity.id.c_str());
  g_set_application_name(config.identity.name.c_str());
  // The desktop facilities speak X11 (key grabs, screen capture): on a
  // Wayland session the program runs through its X server too.
  gdk_set_allowed_backends("x11");
  // The check variant returns false where gtk_init would end the process, so the reason can be
  // printed here. GTK also removes the options it handles from argc and argv, and the instance
  // claim below gets what remains.
  if (!gtk_init_check(&argc, &argv)) {
    const char* display = gdk_get_display_arg_name();  // from --display, else none
    return failed_to_start(no_display_text(display != nullptr ? display : std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY")));
  }
  // On X11 this becomes the class part of WM_CLASS on toplevel windows, so it is set before any is
  // created.
  gdk_set_program_class(config.identity.name.c_str());

  GtkApp app(*this, config);
  // Lives until run returns, and is declared after app so that it is destroyed first: the callback
  // given with the claim refers to app.
  std::unique_ptr<InstanceClaim> claim;
  if (guard_) {
    auto check = claim_single_instance(config.identity.id, argc, argv, [&app] { app.second_start(); });
    if (!check) return failed_to_start(check.error());
    // Another instance has taken over this start, which counts as success: status 0, with no
    // window made.
    if (check->handed_over) return 0;
    claim = std::move(check->claim);
  }
  if (auto built = app.build(); !built) return failed_to_start(built.error());
  if (auto made = app.create_windows(); !made) return failed_setup(made.error());
  if (auto setup = app.run_setup(); !setup) {
    return failed_setup("error encountered during setup hook: " + setup.error());
  }
  return app.run_loop();
}

}  // namespace tavimor
