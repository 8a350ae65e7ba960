#include "framework/gtk_app.h"

#include <csignal>
#include <filesystem>

#include <glib-unix.h>

#include "framework/app_folders.h"
#include "framework/pixbuf_image.h"

namespace tavimor {

namespace fs = std::filesystem;

namespace {

// Whether a GPU can be drawn with: the kernel offers a render node for it.
bool has_render_node() {
  std::error_code ec;
  for (fs::directory_iterator it("/dev/dri", ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace

GtkApp::GtkApp(const AppBuilder& builder, const AppConfig& config) : builder_(builder), config_(config) {}

GtkApp::~GtkApp() {
  if (icon_pixbuf_ != nullptr) g_object_unref(icon_pixbuf_);
  if (loop_ != nullptr) g_main_loop_unref(loop_);
}

Status GtkApp::build() {
  auto icon = load_app_icon();
  if (!icon) return err(icon.error());
  icon_ = std::move(*icon);
  icon_pixbuf_ = pixbuf_from_image(icon_);

  platform_ = make_platform_services();
  Services& os = platform_->services();
  loop_clock_ = std::make_unique<LoopClock>(os.clock);
  services_.emplace(Services{os.screen, os.clipboard, os.folders, os.launcher, *loop_clock_, os.secrets});
  hotkeys_ = make_hotkey_service([this](bool pressed) {
    if (builder_.on_key_) in_turn([this, pressed] { builder_.on_key_(*this, pressed); });
  });
  autostart_ = make_autostart_service();
  notifier_ = make_notifier();

  const AppFolders folders = app_folders(config_.identity.id);
  const auto pictures = services().folders.pictures();
  scope_ = page_file_scope(folders, pictures, fs::path(g_get_tmp_dir()));

  // Without a GPU the engine would paint its layers with GL in software and
  // keep their textures cached in ordinary memory: a 4K selector left some
  // 150 MiB more behind than painting them with the CPU, which costs its
  // drags some 10-40 % here. Read by the engine's processes when they start;
  // a user's own choice stands.
  if (!has_render_node()) g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);

  // The web context comes before anything that could make a script context:
  // pages never load otherwise.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", folders.web_data.c_str(), "base-cache-directory", folders.web_cache.c_str(), nullptr);
  // The web process lets go of its caches (decoded pictures, script heap) as
  // its memory grows, well before the system would feel it: the pages show a
  // few full-screen stills and animations, each tens of megabytes decoded.
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, kWebMemoryLimitMib);
  webkit_memory_pressure_settings_set_conservative_threshold(pressure, 0.25);
  webkit_memory_pressure_settings_set_strict_threshold(pressure, 0.5);
  webkit_memory_pressure_settings_set_poll_interval(pressure, 2.0);
  context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                             "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(data);
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_page_scheme(context_, *this);
  loop_ = g_main_loop_new(nullptr, FALSE);
  start_automation(*this);
  return {};
}

Status GtkApp::run_setup() {
  if (!builder_.setup_) return {};
  return builder_.setup_(*this);
}

namespace {

// A request to end from the session (logout, a service manager, a terminal)
// ends the program the way Quit does: the clipboard's snap is handed on and
// the pages' process ended with it.
gboolean on_end_signal(gpointer data) {
  static_cast<GtkApp*>(data)->exit(0);
  return G_SOURCE_CONTINUE;
}

// Once the program has settled after its start, the screen capture gets
// ready for the first press of the hotkey.
gboolean on_prepare_capture(gpointer data) {
  static_cast<GtkApp*>(data)->services().screen.prepare();
  return G_SOURCE_REMOVE;
}

}  // namespace

int GtkApp::run_loop() {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, &on_end_signal, this);
  g_idle_add_full(G_PRIORITY_LOW, &on_prepare_capture, this, nullptr);
  g_main_loop_run(loop_);
  // A clipboard the program still serves goes to a running clipboard
  // manager, so a snap on it outlives the program; without a manager this
  // returns at once.
  GdkDisplay* display = gdk_display_get_default();
  if (display != nullptr) gtk_clipboard_store(gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD));
  // The pages' process is ended now rather than left to notice on its own
  // that the program is gone, which takes it a second or two.
  for (auto& [label, w] : windows_) {
    if (w->view != nullptr) webkit_web_view_terminate_web_process(w->view);
  }
  return exit_code_;
}

void GtkApp::second_start() {
  if (builder_.on_second_start_) in_turn([this] { builder_.on_second_start_(*this); });
}

void GtkApp::in_turn(std::function<void()> handler) {
  turns_.push_back(std::move(handler));
  if (handler_running_) return;
  handler_running_ = true;
  while (!turns_.empty()) {
    std::function<void()> next = std::move(turns_.front());
    turns_.pop_front();
    // A handler's failure must not stop the ones behind it.
    try {
      next();
    } catch (const std::exception& e) {
      g_printerr("[tavimor] handler failed: %s\n", e.what());
    } catch (...) {
      g_printerr("[tavimor] handler failed\n");
    }
  }
  handler_running_ = false;
}

void GtkApp::exit(int code) {
  exit_code_ = code;
  if (loop_ != nullptr) g_main_loop_quit(loop_);
}

Status GtkApp::emit(std::string_view event, std::string payload_json) {
  snaps_.add_reported_by_event(event, payload_json);
  queue_event(event, std::move(payload_json));
  return {};
}

void GtkApp::relay_page_event(std::string_view event, std::string payload_json) {
  queue_event(event, std::move(payload_json));
}

Result<std::string> GtkApp::run_command(std::string_view name, const nlohmann::json& args) {
  if (!builder_.commands_) return err("Command " + std::string(name) + " not found");
  auto reply = builder_.commands_(*this, name, args);
  if (reply) snaps_.add_reported_by_command(name, *reply);
  return reply;
}

Status GtkApp::create_tray(TrayOptions entry) {
  if (entry.on_menu) {
    entry.on_menu = [this, on_menu = std::move(entry.on_menu)](std::string_view id) {
      in_turn([on_menu, item = std::string(id)] { on_menu(item); });
    };
  }
  if (entry.on_left_click) {
    entry.on_left_click = [this, on_click = std::move(entry.on_left_click)](bool pressed) {
      in_turn([on_click, pressed] { on_click(pressed); });
    };
  }
  auto tray = make_tray_icon(std::move(entry));
  if (!tray) return err(tray.error());
  tray_ = std::move(*tray);
  return {};
}

}  // namespace tavimor
