#include "framework/gtk_app.h"

#include <algorithm>
#include <filesystem>

#include "framework/app_folders.h"
#include "framework/bridge_protocol.h"
#include "framework/embedded_files.h"
#include "framework/page_policy.h"
#include "framework/pixbuf_image.h"

namespace tavimor {

namespace fs = std::filesystem;

namespace {

// Reports to the window when the page has drawn twice since it became visible:
// the page draws a frame only once the one before is on screen, so by then a
// frame of the page as it is now is on screen too.
constexpr const char* kFrameHandler = "tavimorFrame";
constexpr const char* kFrameScript = R"JS((() => {
  const port = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tavimorFrame;
  if (!port) return;
  const report = () => {
    if (document.visibilityState !== 'visible') return;
    requestAnimationFrame(() => requestAnimationFrame(() => port.postMessage(0)));
  };
  document.addEventListener('visibilitychange', report);
  report();
})();)JS";

void watch_page_frames(WebKitUserContentManager* content) {
  const gchar* allow[] = {"tavimor://localhost/*", nullptr};
  WebKitUserScript* script = webkit_user_script_new(kFrameScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler(content, kFrameHandler);
}

// The page's own background, shown before its first frame (no white flash).
GdkRGBA page_background(const WindowEntry& entry) {
  GdkRGBA c{0, 0, 0, 0};
  if (entry.transparent || entry.background.empty()) return c;
  if (!gdk_rgba_parse(&c, entry.background.c_str())) c = GdkRGBA{1, 1, 1, 1};
  return c;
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

Status GtkApp::create_windows() {
  GdkScreen* screen = gdk_screen_get_default();
  WebKitWebView* first_view = nullptr;
  for (const WindowEntry& entry : config_.windows) {
    auto slot = std::make_unique<AppWindow>();
    AppWindow* w = slot.get();
    w->app = this;
    w->entry = entry;
    windows_[entry.label] = std::move(slot);

    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* gw = GTK_WINDOW(win);
    gtk_window_set_title(gw, entry.title.c_str());
    gtk_window_set_default_size(gw, entry.width, entry.height);
    if (entry.min_size) {
      GdkGeometry hints{};
      hints.min_width = entry.min_size->first;
      hints.min_height = entry.min_size->second;
      gtk_window_set_geometry_hints(gw, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_icon(gw, icon_pixbuf_);
    gtk_window_set_decorated(gw, entry.decorated ? TRUE : FALSE);
    gtk_window_set_keep_above(gw, entry.always_on_top ? TRUE : FALSE);
    gtk_window_set_skip_taskbar_hint(gw, entry.skip_taskbar ? TRUE : FALSE);
    gtk_window_set_role(gw, entry.label.c_str());
    if (entry.fullscreen) {
      // Placed over the monitor as well: without a window manager nobody
      // acts on the full-screen request.
      GdkDisplay* display = gdk_screen_get_display(screen);
      GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
      if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
      if (monitor != nullptr) {
        GdkRectangle area{};
        gdk_monitor_get_geometry(monitor, &area);
        gtk_window_move(gw, area.x, area.y);
        gtk_window_set_default_size(gw, area.width, area.height);
      }
      gtk_window_fullscreen(gw);
    }
    if (entry.transparent) {
      GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
      if (rgba != nullptr) gtk_widget_set_visual(win, rgba);
      gtk_widget_set_app_paintable(win, TRUE);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Every view after the first shares the first one's web process: one
    // process to start instead of three.
    GtkWidget* view_widget =
        first_view == nullptr
            ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content,
                                      nullptr))
            : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", first_view, "user-content-manager",
                                      content, nullptr));
    g_object_unref(content);
    WebKitWebView* view = WEBKIT_WEB_VIEW(view_widget);
    if (first_view == nullptr) first_view = view;
    w->window = win;
    w->view = view;
    if (entry.transparent || !entry.background.empty()) {
      const GdkRGBA background = page_background(entry);
      webkit_web_view_set_background_color(view, &background);
    }
    watch_page_frames(content);
    g_signal_connect(content, (std::string("script-message-received::") + kFrameHandler).c_str(),
                     G_CALLBACK(&GtkApp::on_page_frame), w);
    g_signal_connect(view, "load-changed", G_CALLBACK(&GtkApp::on_load_changed), w);
    attach_page_bridge(content, *w);
    attach_view_rules(view, *w);
    gtk_container_add(GTK_CONTAINER(win), view_widget);
    gtk_widget_show(view_widget);

    if (entry.transparent) g_signal_connect(win, "draw", G_CALLBACK(&GtkApp::on_draw), w);
    if (!entry.transparent && !entry.background.empty()) {
      // The window too, for the moment before the view has drawn anything.
      const std::string css = "window { background-color: " + entry.background + "; }";
      GtkCssProvider* provider = gtk_css_provider_new();
      if (gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr)) {
        gtk_style_context_add_provider(gtk_widget_get_style_context(win), GTK_STYLE_PROVIDER(provider),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
      }
      g_object_unref(provider);
    }
    g_signal_connect(win, "delete-event", G_CALLBACK(&GtkApp::on_delete), w);
    g_signal_connect(win, "destroy", G_CALLBACK(&GtkApp::on_destroy), w);

    const std::string uri = std::string(kPageOrigin) + "/" + entry.page;
    webkit_web_view_load_uri(view, uri.c_str());
    // Hidden windows get their X window now too, so each window of the table
    // exists on the display from the start.
    if (entry.visible) {
      gtk_widget_show(win);
    } else {
      gtk_widget_realize(win);
    }
  }
  return {};
}

Status GtkApp::run_setup() {
  if (!builder_.setup_) return {};
  return builder_.setup_(*this);
}

int GtkApp::run_loop() {
  g_main_loop_run(loop_);
  // A clipboard the program still serves goes to a running clipboard
  // manager, so a snap on it outlives the program; without a manager this
  // returns at once.
  GdkDisplay* display = gdk_display_get_default();
  if (display != nullptr) gtk_clipboard_store(gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD));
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

AppWindow* GtkApp::find(std::string_view label) {
  const auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

AppWindow* GtkApp::live(std::string_view label) {
  AppWindow* w = find(label);
  return (w != nullptr && w->window != nullptr) ? w : nullptr;
}

bool GtkApp::has_window(std::string_view label) { return live(label) != nullptr; }

Status GtkApp::show_window(std::string_view label) {
  AppWindow* w = live(label);
  if (w == nullptr) return err("window not found: " + std::string(label));
  // A window still warming up is taken down first: it comes back managed.
  end_warmup(w);
  if (w->entry.fullscreen) place_over_first_monitor(w);
  const bool was_visible = gtk_widget_get_visible(w->window);
  // The view's picture may be from an earlier showing, the still of that one
  // included, in live mode as well.
  if (!was_visible && w->entry.transparent) hide_view_until_drawn(w);
  gtk_widget_show(w->window);
  // Once mapped, placed again: a window that was mapped before keeps the
  // place it had then, whatever it was asked while hidden.
  if (w->entry.fullscreen && !was_visible) place_over_first_monitor(w);
  // The backdrop goes on screen with the map, not when the main loop next
  // draws: whatever the caller does next (encoding the still) does not delay
  // it. Both reach the display server with the next flush (focus_window's).
  if (!was_visible) w->backdrop.paint_now(gtk_widget_get_window(w->window), w->entry.backdrop_shade);
  if (!w->backdrop.empty() && !w->awaiting_paint) {
    w->awaiting_paint = true;
    w->paint_timeout = g_timeout_add(kPaintWaitMs, &GtkApp::on_paint_timeout, w);
  }
  return {};
}

// A full-screen window covers the first listed monitor, the one whose still
// the selector shows. The layout is read at every showing: monitors can be
// added, moved or resized while the program runs. The display server's list
// is used because GDK does not see monitors made without an output of their
// own.
void GtkApp::place_over_first_monitor(AppWindow* w) {
  auto monitors = services().screen.monitors();
  if (!monitors || monitors->empty()) return;
  const Monitor& m = monitors->front();
  const int scale = std::max(gtk_widget_get_scale_factor(w->window), 1);
  const int x = m.x / scale;
  const int y = m.y / scale;
  const int width = std::max(static_cast<int>(m.width) / scale, 1);
  const int height = std::max(static_cast<int>(m.height) / scale, 1);
  GtkWindow* gw = GTK_WINDOW(w->window);
  gtk_window_move(gw, x, y);
  gtk_window_resize(gw, width, height);
  // A window already on screen is moved at once; GTK would otherwise wait
  // for a window manager that may not be there.
  GdkWindow* gdk = gtk_widget_get_window(w->window);
  if (gdk != nullptr && gtk_widget_get_mapped(w->window)) gdk_window_move_resize(gdk, x, y, width, height);
}

Status GtkApp::hide_window(std::string_view label) {
  AppWindow* w = live(label);
  if (w == nullptr) return err("window not found: " + std::string(label));
  end_warmup(w);
  gtk_widget_hide(w->window);
  w->backdrop.clear();
  painted(w);
  // The X server has handled the unmap once this returns, so a capture taken
  // next no longer contains the window.
  gdk_display_sync(gtk_widget_get_display(w->window));
  return {};
}

void GtkApp::set_backdrop(std::string_view label, const RgbaImage& image) {
  AppWindow* w = live(label);
  // Only a transparent window's page lets a backdrop show through.
  if (w == nullptr || !w->entry.transparent) return;
  if (image.pixels.empty() && w->backdrop.empty()) return;
  w->backdrop.set(image);
  gtk_widget_queue_draw(w->window);
}

Status GtkApp::focus_window(std::string_view label) {
  AppWindow* w = live(label);
  if (w == nullptr) return err("window not found: " + std::string(label));
  gtk_window_present_with_time(GTK_WINDOW(w->window), gtk_get_current_event_time());
  // Sent now, with the map and the backdrop of a window just shown: whatever
  // the caller does next (encoding a still) must not leave the window on
  // screen without the keyboard, where a key pressed at once would be lost.
  gdk_display_flush(gtk_widget_get_display(w->window));
  return {};
}

bool GtkApp::window_visible(std::string_view label) {
  AppWindow* w = live(label);
  return w != nullptr && gtk_widget_get_visible(w->window) && !w->warming;
}

Status GtkApp::emit(std::string_view event, std::string payload_json) {
  if (event_reports_snaps(event)) {
    const auto payload = nlohmann::json::parse(payload_json, nullptr, false);
    if (!payload.is_discarded()) {
      for (const auto& p : reported_paths(payload)) snaps_.add(p);
    }
  }
  deliver(event, std::move(payload_json));
  return {};
}

void GtkApp::deliver(std::string_view event, std::string payload_json) {
  if (!g_utf8_validate(payload_json.data(), static_cast<gssize>(payload_json.size()), nullptr)) {
    gchar* valid = g_utf8_make_valid(payload_json.data(), static_cast<gssize>(payload_json.size()));
    payload_json = valid;
    g_free(valid);
  }
  queued_.push_back({std::string(event), std::move(payload_json)});
  if (!awaiting_paint()) send_queued();
}

bool GtkApp::awaiting_paint() const {
  for (const auto& [label, w] : windows_) {
    if (w->awaiting_paint) return true;
  }
  return false;
}

// Events wait while a window that was just shown over a backdrop has not been
// painted: handing a page a large payload keeps the main loop busy, and the
// backdrop is what the user is waiting to see.
void GtkApp::send_queued() {
  while (!queued_.empty()) {
    QueuedEvent next = std::move(queued_.front());
    queued_.pop_front();
    std::string script;
    for (auto& [label, w] : windows_) {
      if (w->view == nullptr || w->listening.count(next.name) == 0) continue;
      if (script.empty()) script = event_delivery_script(next.name, next.payload);
      webkit_web_view_evaluate_javascript(w->view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
    }
    if (on_event_sent) on_event_sent(next.name, next.payload);
  }
}

void GtkApp::painted(AppWindow* w) {
  if (!w->awaiting_paint) return;
  w->awaiting_paint = false;
  if (w->paint_timeout != 0) {
    g_source_remove(w->paint_timeout);
    w->paint_timeout = 0;
  }
  if (!awaiting_paint()) {
    // After the frame that is being drawn has gone out.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, &GtkApp::on_send_queued, this, nullptr);
  }
}

gboolean GtkApp::on_send_queued(gpointer data) {
  auto* app = static_cast<GtkApp*>(data);
  if (!app->awaiting_paint()) app->send_queued();
  return G_SOURCE_REMOVE;
}

gboolean GtkApp::on_paint_timeout(gpointer data) {
  auto* w = static_cast<AppWindow*>(data);
  w->paint_timeout = 0;
  w->app->painted(w);
  return G_SOURCE_REMOVE;
}

Result<std::string> GtkApp::run_command(std::string_view name, const nlohmann::json& args) {
  if (!builder_.commands_) return err("Command " + std::string(name) + " not found");
  auto reply = builder_.commands_(*this, name, args);
  if (reply && command_reports_snaps(name)) {
    const auto value = nlohmann::json::parse(*reply, nullptr, false);
    if (!value.is_discarded()) {
      for (const auto& p : reported_paths(value)) snaps_.add(p);
    }
  }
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

GtkWindow* GtkApp::toplevel_of(WebKitWebView* view) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

gboolean GtkApp::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* w = static_cast<AppWindow*>(data);
  GtkApp* app = w->app;
  const auto& close = app->builder_.on_close_;
  if (!app->handler_running_) return close && close(*app, w->entry.label) ? TRUE : FALSE;
  // Another handler runs: the close waits for it, and the window is closed
  // then unless the handler vetoes it.
  app->in_turn([app, w] {
    if (w->window == nullptr) return;
    const auto& on_close = app->builder_.on_close_;
    if (!(on_close && on_close(*app, w->entry.label))) gtk_widget_destroy(w->window);
  });
  return TRUE;
}

gboolean GtkApp::on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* w = static_cast<AppWindow*>(data);
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  w->backdrop.paint(cr, width, height);
  if (!w->page_drawn && !w->backdrop.empty() && w->entry.backdrop_shade > 0) {
    // The view is out of sight: its shade is painted here in its place.
    cairo_save(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, w->entry.backdrop_shade);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  w->app->painted(w);
  return FALSE;  // the page is drawn over it
}

void GtkApp::on_destroy(GtkWidget*, gpointer data) {
  auto* w = static_cast<AppWindow*>(data);
  w->app->window_closed(w);
}

void GtkApp::window_closed(AppWindow* w) {
  w->window = nullptr;
  w->view = nullptr;
  w->listening.clear();
  w->backdrop.clear();
  w->warming = false;
  if (w->page_timeout != 0) {
    g_source_remove(w->page_timeout);
    w->page_timeout = 0;
  }
  painted(w);
}

// ---- views out of sight until their page has drawn, and the warm-up ----

void GtkApp::hide_view_until_drawn(AppWindow* w) {
  w->page_drawn = false;
  if (w->view != nullptr) gtk_widget_set_opacity(GTK_WIDGET(w->view), 0.0);
  if (w->page_timeout != 0) g_source_remove(w->page_timeout);
  w->page_timeout = g_timeout_add(kPageDrawWaitMs, &GtkApp::on_page_timeout, w);
}

void GtkApp::page_drawn(AppWindow* w) {
  if (w->page_timeout != 0) {
    g_source_remove(w->page_timeout);
    w->page_timeout = 0;
  }
  if (!w->page_drawn) {
    w->page_drawn = true;
    if (w->view != nullptr) gtk_widget_set_opacity(GTK_WIDGET(w->view), 1.0);
    if (w->window != nullptr) gtk_widget_queue_draw(w->window);
  }
  end_warmup(w);
}

void GtkApp::on_page_frame(WebKitUserContentManager*, gpointer, gpointer data) {
  auto* w = static_cast<AppWindow*>(data);
  if (w->window != nullptr) w->app->page_drawn(w);
}

gboolean GtkApp::on_page_timeout(gpointer data) {
  auto* w = static_cast<AppWindow*>(data);
  w->page_timeout = 0;
  if (w->window != nullptr) w->app->page_drawn(w);
  return G_SOURCE_REMOVE;
}

void GtkApp::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* w = static_cast<AppWindow*>(data);
  if (event == WEBKIT_LOAD_FINISHED && w->entry.warm_up && w->window != nullptr && !w->warmed && !w->warming &&
      !gtk_widget_get_visible(w->window)) {
    w->app->start_warmup(w);
  }
}

// A window that starts hidden is mapped once as soon as its page has loaded,
// shaped to nothing (no pixel shown, no input taken), out of the window
// manager's hands (no frame, no taskbar entry, no focus), until its page has
// drawn. Its view then keeps that first frame, and
// the web process has built what drawing it needs: the user's first showing
// costs what any later one does.
void GtkApp::start_warmup(AppWindow* w) {
  GdkWindow* gdk = gtk_widget_get_window(w->window);
  if (gdk == nullptr) return;
  cairo_region_t* nothing = cairo_region_create();
  gdk_window_shape_combine_region(gdk, nothing, 0, 0);
  gdk_window_input_shape_combine_region(gdk, nothing, 0, 0);
  cairo_region_destroy(nothing);
  gdk_window_set_override_redirect(gdk, TRUE);
  GtkWindow* gw = GTK_WINDOW(w->window);
  gtk_window_set_accept_focus(gw, FALSE);
  gtk_window_set_focus_on_map(gw, FALSE);
  w->warming = true;
  w->page_drawn = false;
  if (w->page_timeout != 0) g_source_remove(w->page_timeout);
  w->page_timeout = g_timeout_add(kPageDrawWaitMs, &GtkApp::on_page_timeout, w);
  gtk_widget_show(w->window);
}

void GtkApp::end_warmup(AppWindow* w) {
  if (!w->warming) return;
  w->warming = false;
  w->warmed = true;
  gtk_widget_hide(w->window);
  GtkWindow* gw = GTK_WINDOW(w->window);
  gtk_window_set_accept_focus(gw, TRUE);
  gtk_window_set_focus_on_map(gw, TRUE);
  if (GdkWindow* gdk = gtk_widget_get_window(w->window); gdk != nullptr) {
    gdk_window_set_override_redirect(gdk, FALSE);
    gdk_window_shape_combine_region(gdk, nullptr, 0, 0);
    gdk_window_input_shape_combine_region(gdk, nullptr, 0, 0);
  }
}

}  // namespace tavimor
