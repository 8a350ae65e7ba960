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

namespace {

void stop_timeout(guint& source) {
  if (source != 0) g_source_remove(source);
  source = 0;
}

}  // namespace

void GtkApp::hide_view_until_drawn(AppWindow* w) {
  w->page_drawn = false;
  w->frames_awaited = 0;
  stop_timeout(w->frame_timeout);
  if (w->page_timeout != 0) g_source_remove(w->page_timeout);
  w->page_timeout = g_timeout_add(kPageDrawWaitMs, &GtkApp::on_page_timeout, w);
}

void GtkApp::page_drawn(AppWindow* w) {
  stop_timeout(w->page_timeout);
  stop_timeout(w->frame_timeout);
  w->frames_awaited = 0;
  if (!w->page_drawn) {
    w->page_drawn = true;
    if (w->window != nullptr) gtk_widget_queue_draw(w->window);
  }
}

// Out of sight, the view is still drawn, so that its engine goes on making
// frames (it makes the next one only once the last has been drawn), but onto
// a surface of one pixel: nothing of it reaches the window, at no cost. A
// clip set here would not hold: each handler of the signal gets the context
// as it was before the signal, so the view's own handler would draw it whole
// over the backdrop and the shade painted in its place (a doubled shade). A
// view made fully transparent instead would still be drawn whole, into a
// group of the window's size.
gboolean GtkApp::on_view_draw(GtkWidget* view, cairo_t*, gpointer data) {
  auto* w = static_cast<AppWindow*>(data);
  if (w->page_drawn) return FALSE;
  cairo_surface_t* pixel = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* sink = cairo_create(pixel);
  GTK_WIDGET_GET_CLASS(view)->draw(view, sink);
  cairo_destroy(sink);
  cairo_surface_destroy(pixel);
  if (w->frames_awaited > 0) {
    // One of the frames after the page's report. After the last, the window
    // shows the view from its next drawing on.
    stop_timeout(w->frame_timeout);
    w->frames_awaited -= 1;
    w->frame_timeout = g_timeout_add(w->frames_awaited == 0 ? 0 : kFrameWaitMs, &GtkApp::on_frame_timeout, w);
  }
  return TRUE;
}

// The page's report travels apart from its frames and can overtake them, and
// the engine may show a frame before all of its parts are painted: the view
// is shown from the second frame that reaches it after the report, or after
// a short wait for each when the page, unchanged, sends none.
void GtkApp::on_page_frame(WebKitUserContentManager*, gpointer, gpointer data) {
  auto* w = static_cast<AppWindow*>(data);
  if (w->window == nullptr || w->page_drawn || w->frames_awaited > 0) return;
  w->frames_awaited = kFramesAfterReport;
  stop_timeout(w->frame_timeout);
  w->frame_timeout = g_timeout_add(kFrameWaitMs, &GtkApp::on_frame_timeout, w);
}

gboolean GtkApp::on_frame_timeout(gpointer data) {
  auto* w = static_cast<AppWindow*>(data);
  w->frame_timeout = 0;
  if (w->window != nullptr) w->app->page_drawn(w);
  return G_SOURCE_REMOVE;
}

gboolean GtkApp::on_page_timeout(gpointer data) {
  auto* w = static_cast<AppWindow*>(data);
  w->page_timeout = 0;
  if (w->window != nullptr) w->app->page_drawn(w);
  return G_SOURCE_REMOVE;
}

}  // namespace tavimor
