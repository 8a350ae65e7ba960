// Views kept out of sight after a showing until their page has drawn.
#include <string>

#include "framework/gtk_app.h"

namespace tavimor {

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

}  // namespace

void GtkApp::watch_page_drawing(AppWindow* w, WebKitUserContentManager* content) {
  const gchar* allow[] = {"tavimor://localhost/*", nullptr};
  WebKitUserScript* script = webkit_user_script_new(kFrameScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler(content, kFrameHandler);
  g_signal_connect(content, (std::string("script-message-received::") + kFrameHandler).c_str(),
                   G_CALLBACK(&GtkApp::on_page_frame), w);
}

void GtkApp::hide_view_until_drawn(AppWindow* w) {
  w->page_drawn = false;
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
    if (w->window != nullptr) gtk_widget_queue_draw(w->window);
  }
}

// Out of sight, the view is still drawn, so that its engine goes on making
// frames (it makes the next one only once the last has been drawn), but into
// an empty clip: nothing of it reaches the window, at no cost. A view made
// fully transparent instead would still be drawn whole, into a group of the
// window's size, for every frame.
gboolean GtkApp::on_view_draw(GtkWidget*, cairo_t* cr, gpointer data) {
  const auto* w = static_cast<const AppWindow*>(data);
  if (!w->page_drawn) {
    cairo_rectangle(cr, 0, 0, 0, 0);
    cairo_clip(cr);
  }
  return FALSE;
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

}  // namespace tavimor
