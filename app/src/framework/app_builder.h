#pragma once
// Assembles and runs the desktop application: identity, window table,
// facilities and the program's handlers, registered in the program's order.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/app_handle.h"
#include "util/result.h"

namespace tavimor {

struct AppIdentity {
  std::string name;     // product name, also the main window's title
  std::string version;  // "0.1.0"
  std::string id;       // reverse-domain identifier; keys the single-instance guard
};

struct WindowEntry {
  std::string label;
  std::string page;  // an embedded page file
  std::string title;
  int width = 800;  // inner size, logical pixels
  int height = 600;
  std::optional<std::pair<int, int>> min_size;
  bool visible = true;
  bool fullscreen = false;
  bool transparent = false;
  bool decorated = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  // The opacity of the black shade the page lays over a backdrop; the window
  // paints it too when it first shows a backdrop, before the page is drawn.
  double backdrop_shade = 0;
  // The page's background colour (CSS), painted before the page first draws.
  std::string background;
  // Drawn by the engine's compositor. Without a GPU it redraws the whole
  // window for every change and keeps GL buffers of its size; a page painted
  // without it repaints only what changed (a selector's rectangle and
  // labels), but opaque. An opaque window without it is painted so always; a
  // transparent one only while it shows a still: see prepare_painting.
  bool composited = true;
};

struct AppConfig {
  AppIdentity identity;
  std::vector<WindowEntry> windows;  // created in this order
};

// One page command: the reply's JSON text or the error text.
using CommandHandler = std::function<Result<std::string>(AppHandle&, std::string_view name, const nlohmann::json& args)>;

// The facilities a page may reach through the bridge (commands and events always).
struct PageFacilities {
  bool file_access = false;
  bool dialogs = false;
  bool notifications = false;
  bool opener = false;
  bool link_click_rule = false;
};

class AppBuilder {
 public:
  AppBuilder& single_instance(std::function<void(AppHandle&)> on_second_start);
  AppBuilder& file_access();
  AppBuilder& dialogs();
  AppBuilder& notifications();
  AppBuilder& opener(bool link_click_rule);
  AppBuilder& autostart();
  // `on_key` gets true for a press of the registered hotkey, false for its release.
  AppBuilder& global_hotkeys(std::function<void(AppHandle&, bool pressed)> on_key);
  // A close request of the window `label`; true vetoes it.
  AppBuilder& on_close_requested(std::function<bool(AppHandle&, std::string_view label)> handler);
  AppBuilder& setup(std::function<Status(AppHandle&)> step);
  AppBuilder& commands(CommandHandler handler);

  // Builds the application and runs its event loop; answers the exit status.
  // A build failure prints "<name> failed to start: <error>", a failed window
  // or setup step "Failed to setup app: <error>", both with status 1.
  int run(const AppConfig& config, int argc, char** argv);

 private:
  friend class GtkApp;
  std::function<void(AppHandle&)> on_second_start_;
  bool guard_ = false;
  PageFacilities pages_;
  bool autostart_ = false;
  bool hotkeys_ = false;
  std::function<void(AppHandle&, bool)> on_key_;
  std::function<bool(AppHandle&, std::string_view)> on_close_;
  std::function<Status(AppHandle&)> setup_;
  CommandHandler commands_;
};

}  // namespace tavimor
