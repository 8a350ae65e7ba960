// The window table: each window of the configuration with its one web view
// on the program's origin, and what the program and the window manager do
// with them (show, hide, focus, place, close).
#include <algorithm>
#include <optional>
#include <string>

#include "framework/gtk_app.h"
#include "framework/page_policy.h"

namespace tavimor {

namespace {

// The page's own background, shown before its first frame (no white flash).
GdkRGBA page_background(const WindowEntry& entry) {
  GdkRGBA c{0, 0, 0, 0};
  if (entry.transparent || entry.background.empty()) return c;
  if (!gdk_rgba_parse(&c, entry.background.c_str())) c = GdkRGBA{1, 1, 1, 1};
  return c;
}

}  // namespace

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
    // A transparent window gets a visual with alpha when a showing needs to
    // be seen through (choose_visual).
    if (entry.transparent) gtk_widget_set_app_paintable(win, TRUE);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitSettings* settings = webkit_settings_new();
    w->composited_policy = webkit_settings_get_hardware_acceleration_policy(settings);
    if (!entry.composited && !entry.transparent) {
      webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    // Every view after the first shares the first one's web process: one
    // process to start instead of three.
    GtkWidget* view_widget =
        first_view == nullptr
            ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content,
                                      "settings", settings, nullptr))
            : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", first_view, "user-content-manager",
                                      content, "settings", settings, nullptr));
    g_object_unref(content);
    g_object_unref(settings);
    WebKitWebView* view = WEBKIT_WEB_VIEW(view_widget);
    if (first_view == nullptr) first_view = view;
    w->window = win;
    w->view = view;
    if (entry.transparent || !entry.background.empty()) {
      const GdkRGBA background = page_background(entry);
      webkit_web_view_set_background_color(view, &background);
    }
    // Only a transparent window keeps its view out of sight until its page
    // has drawn (show_window), so only its page reports its frames.
    if (entry.transparent) watch_page_drawing(w, content);
    attach_page_bridge(content, *w);
    attach_view_rules(view, *w);
    gtk_container_add(GTK_CONTAINER(win), view_widget);
    gtk_widget_show(view_widget);

    if (entry.transparent) {
      g_signal_connect(win, "draw", G_CALLBACK(&GtkApp::on_draw), w);
      g_signal_connect(view_widget, "draw", G_CALLBACK(&GtkApp::on_view_draw), w);
    }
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
  // One look at the layout serves both placements below.
  const std::optional<Monitor> monitor = w->entry.fullscreen ? first_monitor() : std::nullopt;
  if (monitor) place_over(w, *monitor);
  const bool was_visible = gtk_widget_get_visible(w->window);
  // The view's picture may be from an earlier showing, the still of that one
  // included, in live mode as well.
  if (!was_visible && w->entry.transparent) {
    choose_visual(w, w->backdrop.empty());
    hide_view_until_drawn(w);
    // An opaque window painted without the compositor keeps that from its
    // making on; a transparent one chooses at each showing.
    if (!w->entry.composited) prepare_painting(w);
  }
  gtk_widget_show(w->window);
  // Once mapped, placed again: a window that was mapped before keeps the
  // place it had then, whatever it was asked while hidden.
  if (monitor && !was_visible) place_over(w, *monitor);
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

// A window with alpha is one the display server cannot simply put on the
// screen: without a compositing manager it keeps the window in a picture of
// its own, made at each mapping, and blends that over what lies beneath at
// every change. The first mapping after a start cost the selector 70-120 ms
// more at 3840 x 2160 (15-20 ms at 1920 x 1080), and the server spent a fifth
// more time on each frame of a drag. Only a showing that lets the screen
// through needs alpha; over a still the window is opaque and gets the
// screen's own visual. A window changes its visual by being made anew, so
// the choice is made while it is hidden, and kept until a showing needs the
// other one.
void GtkApp::choose_visual(AppWindow* w, bool see_through) {
  GdkScreen* screen = gtk_widget_get_screen(w->window);
  GdkVisual* wanted = see_through ? gdk_screen_get_rgba_visual(screen) : nullptr;
  if (wanted == nullptr) wanted = gdk_screen_get_system_visual(screen);
  if (gtk_widget_get_visual(w->window) == wanted) return;
  const bool realized = gtk_widget_get_realized(w->window);
  if (realized) gtk_widget_unrealize(w->window);
  gtk_widget_set_visual(w->window, wanted);
  if (realized) gtk_widget_realize(w->window);
}

// A full-screen window covers the first listed monitor, the one whose still
// the selector shows. The layout is read at every showing: monitors can be
// added, moved or resized while the program runs. The display server's list
// is used because GDK does not see monitors made without an output of their
// own.
std::optional<Monitor> GtkApp::first_monitor() {
  auto monitors = services().screen.monitors();
  if (!monitors || monitors->empty()) return std::nullopt;
  return monitors->front();
}

void GtkApp::place_over(AppWindow* w, const Monitor& m) {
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
  return w != nullptr && gtk_widget_get_visible(w->window);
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
  // A shown view painted without the compositor is opaque and covers the
  // backdrop: painting it beneath would only double the work of every frame
  // (a drag's frames among them).
  if (!(w->page_drawn && w->painted_uncomposited)) w->backdrop.paint(cr, width, height);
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
  stop_timeout(w->page_timeout);
  stop_timeout(w->frame_timeout);
  painted(w);
}

}  // namespace tavimor
