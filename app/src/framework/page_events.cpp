// Events to the pages: every page listening for an event gets it, in the
// order sent, and automation sees it too. While a window just shown over its
// backdrop has not been painted, events wait (see window_backdrop.h).
#include "framework/bridge_protocol.h"
#include "framework/gtk_app.h"

namespace tavimor {

void GtkApp::queue_event(std::string_view event, std::string payload_json) {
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
      ++w->events_sent;
      w->event_since_show = true;
      webkit_web_view_evaluate_javascript(w->view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
    }
    if (on_event_sent) on_event_sent(next.name, next.payload);
  }
}

void GtkApp::painted(AppWindow* w) {
  if (!w->awaiting_paint) return;
  w->awaiting_paint = false;
  stop_timeout(w->paint_timeout);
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

}  // namespace tavimor
