// Views kept out of sight after a showing until their page has drawn.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "framework/gtk_app.h"

namespace tavimor {

namespace {

// Reports to the window when the page has drawn twice since it became visible
// or since an event reached it (the page draws a frame only once the one
// before is on screen), and again once its pictures have decoded as well.
// Only the last of overlapping waits reports, with the number of events the
// page had been given when it began: a report can cross an event on its way.
constexpr const char* kFrameHandler = "tavimorFrame";
constexpr const char* kFrameScript = R"JS((() => {
  const port = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tavimorFrame;
  if (!port) return;
  let wait = 0;
  let events = 0;
  const twoFrames = (then) => requestAnimationFrame(() => requestAnimationFrame(then));
  const report = () => {
    if (document.visibilityState !== 'visible') return;
    const mine = ++wait;
    const seen = events;
    const pending = [...document.images].filter((img) => img.getAttribute('src'));
    const post = (decoded) => {
      if (mine === wait) port.postMessage(JSON.stringify({ events: seen, decoded }));
    };
    twoFrames(() => post(pending.length === 0));
    if (pending.length === 0) return;
    Promise.all(pending.map((img) => img.decode().catch(() => {}))).then(() => twoFrames(() => post(true)));
  };
  document.addEventListener('visibilitychange', report);
  window.addEventListener('tavimor-delivered', () => {
    events += 1;
    report();
  });
  report();
})();)JS";

// Where a view painted without the compositor is looked at to tell whether
// it shows the still yet: spread out, so that the rectangle or the magnifier
// of a drag begun at once leaves some of them free.
constexpr std::array<std::array<double, 2>, 5> kStillProbes{
    {{0.5, 0.5}, {0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}}};
// A probe darker than this under the shade looks the same on the view's
// black ground: it tells nothing.
constexpr int kDarkProbe = 24;
constexpr int kProbeTolerance = 8;

// The colour of the view at (x, y), drawn onto a surface of one pixel.
std::array<int, 3> view_pixel(GtkWidget* view, int x, int y) {
  cairo_surface_t* pixel = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  cairo_t* sink = cairo_create(pixel);
  cairo_translate(sink, -x, -y);
  GTK_WIDGET_GET_CLASS(view)->draw(view, sink);
  cairo_destroy(sink);
  cairo_surface_flush(pixel);
  uint32_t value = 0;
  std::memcpy(&value, cairo_image_surface_get_data(pixel), sizeof value);
  cairo_surface_destroy(pixel);
  return {static_cast<int>((value >> 16) & 0xff), static_cast<int>((value >> 8) & 0xff),
          static_cast<int>(value & 0xff)};
}

// Whether the view shows the page's still under its shade yet. Painted
// without the compositor, the view holds whatever its engine sent last, and a
// frame drawn before the still (the opaque ground under the shade, all black)
// can still be on its way when the page reports that it has drawn the still.
// A still dark at every probe counts as shown: it looks like the ground.
bool view_shows_still(const AppWindow& w, GtkWidget* view) {
  const int width = gtk_widget_get_allocated_width(view);
  const int height = gtk_widget_get_allocated_height(view);
  if (width <= 0 || height <= 0) return true;
  const double keep = 1.0 - w.entry.backdrop_shade;
  bool told = false;
  for (const auto& [fx, fy] : kStillProbes) {
    const int x = static_cast<int>(fx * width);
    const int y = static_cast<int>(fy * height);
    uint8_t still[3];
    if (!w.backdrop.rgb_at(static_cast<uint32_t>(static_cast<uint64_t>(x) * w.backdrop.width() / width),
                           static_cast<uint32_t>(static_cast<uint64_t>(y) * w.backdrop.height() / height), still)) {
      continue;
    }
    std::array<int, 3> want{};
    for (int c = 0; c < 3; ++c) want[c] = static_cast<int>(std::lround(still[c] * keep));
    if (std::max({want[0], want[1], want[2]}) < kDarkProbe) continue;
    told = true;
    const std::array<int, 3> seen = view_pixel(view, x, y);
    bool same = true;
    for (int c = 0; c < 3; ++c) same = same && std::abs(seen[c] - want[c]) <= kProbeTolerance;
    if (same) return true;
  }
  return !told;
}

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
  w->event_since_show = false;
  w->frames_awaited = 0;
  stop_timeout(w->frame_timeout);
  stop_timeout(w->page_timeout);
  w->page_timeout = g_timeout_add(kPageDrawWaitMs, &GtkApp::on_page_timeout, w);
}

void GtkApp::page_drawn(AppWindow* w) {
  stop_timeout(w->page_timeout);
  stop_timeout(w->frame_timeout);
  w->frames_awaited = 0;
  if (!w->page_drawn) {
    w->page_drawn = true;
    // Painted without the compositor, the shown view is opaque and covers the
    // backdrop for the rest of the showing: the still's full-screen copy is
    // freed now rather than when the window hides.
    if (w->painted_uncomposited) w->backdrop.clear();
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
  (void)view_pixel(view, 0, 0);
  if (w->frames_awaited > 0) {
    // One of the frames after the page's report. After the last, the window
    // shows the view from its next drawing on. Over a still, painted without
    // the compositor, only a frame that shows the still counts.
    if (w->painted_uncomposited && !view_shows_still(*w, view)) return TRUE;
    stop_timeout(w->frame_timeout);
    w->frames_awaited -= 1;
    w->frame_timeout = g_timeout_add(w->frames_awaited == 0 ? 0 : kFrameWaitMs, &GtkApp::on_frame_timeout, w);
  }
  return TRUE;
}

// A page painted without the engine's compositor is painted over what its
// view showed before, opaque, and only where it changed. Over a still (its
// page covers the window with the still) the view gets an opaque ground and
// is repainted whole before it shows. Without a still the page must let the
// screen show through, which only the compositor draws: the view goes back to
// it then.
void GtkApp::prepare_painting(AppWindow* w) {
  // A page still loading would not get its still: it keeps the compositor.
  const bool over_still =
      !w->backdrop.empty() && w->backdrop.pixels() <= kUncompositedMaxPixels && !w->listening.empty();
  w->painted_uncomposited = over_still;
  WebKitSettings* settings = webkit_web_view_get_settings(w->view);
  const WebKitHardwareAccelerationPolicy policy =
      over_still ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER : w->composited_policy;
  if (webkit_settings_get_hardware_acceleration_policy(settings) != policy) {
    webkit_settings_set_hardware_acceleration_policy(settings, policy);
  }
  const GdkRGBA ground{0, 0, 0, over_still ? 1.0 : 0.0};
  webkit_web_view_set_background_color(w->view, &ground);
  if (over_still) repaint_whole_page(w);
}

// A change of the view's ground colour makes the engine repaint all of the
// page. The two colours alternate, a hair apart, under the page.
void GtkApp::repaint_whole_page(AppWindow* w) {
  GdkRGBA ground{0, 0, 0, 0};
  webkit_web_view_get_background_color(w->view, &ground);
  w->ground_toggle = !w->ground_toggle;
  ground.red = w->ground_toggle ? 1.0 / 255 : 0.0;
  webkit_web_view_set_background_color(w->view, &ground);
}

// The page's report travels apart from its frames and can overtake them, and
// the engine may show a frame before all of its parts are painted: the view
// is shown from the second frame that reaches it after the report, or after
// a short wait for each when the page, unchanged, sends none.
void GtkApp::on_page_frame(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer data) {
  auto* w = static_cast<AppWindow*>(data);
  if (w->window == nullptr || w->page_drawn || w->frames_awaited > 0) return;
  gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(message));
  const nlohmann::json report = nlohmann::json::parse(text != nullptr ? text : "", nullptr, false);
  g_free(text);
  if (!report.is_object()) return;
  const uint64_t seen = report.value("events", uint64_t{0});
  const bool decoded = report.value("decoded", false);
  if (w->painted_uncomposited) {
    // Over a still, a page painted without the compositor shows its opaque
    // ground until it has drawn the still it is about to get: a report from
    // before that event or before its pictures decoded will not do.
    if (seen < w->events_sent || !w->event_since_show || !decoded) return;
    // The report comes two frames after the still was drawn: the frame that
    // shows it has usually reached the view already. Frames arrive in order,
    // so none from before the still can follow it.
    if (view_shows_still(*w, GTK_WIDGET(w->view))) {
      w->app->page_drawn(w);
      return;
    }
    repaint_whole_page(w);  // a frame is sure to come
    w->frames_awaited = 1;
  } else {
    w->frames_awaited = kFramesAfterReport;
  }
  stop_timeout(w->frame_timeout);
  // Over a still, the frames before the one that shows it can take a while
  // on a busy machine, and until then the window shows the still itself.
  w->frame_timeout =
      g_timeout_add(w->painted_uncomposited ? kStillFrameWaitMs : kFrameWaitMs, &GtkApp::on_frame_timeout, w);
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
