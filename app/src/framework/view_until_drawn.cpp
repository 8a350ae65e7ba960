// Views kept out of sight after a showing until their page has drawn.
#include <string>

#include "framework/gtk_app.h"
#include "framework/view_ground.h"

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
  ++w->showing;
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
}

void GtkApp::on_page_frame(WebKitUserContentManager*, gpointer, gpointer data) {
  auto* w = static_cast<AppWindow*>(data);
  if (w->window == nullptr) return;
  // Over a backdrop the view's ground is opaque: the page's frames count once
  // the still it was sent is decoded and drawn (on_page_pictures).
  if (!w->backdrop.empty()) return;
  w->app->page_drawn(w);
}

namespace {

struct PicturesWait {
  AppWindow* window;
  unsigned showing;
};

}  // namespace

// After an event reaches a page whose view is out of sight: the still it may
// bring is on screen once its pictures are decoded and two frames have gone
// out.
void GtkApp::await_pictures(AppWindow* w) {
  if (w->view == nullptr) return;
  await_page_pictures(w->view, &GtkApp::on_page_pictures, new PicturesWait{w, w->showing});
}

void GtkApp::on_page_pictures(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PicturesWait> wait(static_cast<PicturesWait*>(data));
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  if (value != nullptr) g_object_unref(value);
  AppWindow* w = wait->window;
  // An answer from an earlier showing says nothing of this one.
  if (w->window == nullptr || w->showing != wait->showing || w->page_drawn) return;
  w->app->page_drawn(w);
}

gboolean GtkApp::on_page_timeout(gpointer data) {
  auto* w = static_cast<AppWindow*>(data);
  w->page_timeout = 0;
  if (w->window != nullptr) w->app->page_drawn(w);
  return G_SOURCE_REMOVE;
}

}  // namespace tavimor
