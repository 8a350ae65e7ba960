#pragma once
// The running application on GTK 3 and WebKitGTK: the windows of the table,
// each with one web view on the program's origin, the page bridge, and the
// desktop facilities. Lives on the main thread for the life of the process.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "framework/app_builder.h"
#include "framework/facilities.h"
#include "framework/file_grants.h"
#include "framework/loop_clock.h"
#include "framework/window_backdrop.h"
#include "platform/platform_factory.h"

namespace tavimor {

class GtkApp;

// Removes a pending time-out, if there is one, and forgets it.
inline void stop_timeout(guint& source) {
  if (source != 0) g_source_remove(source);
  source = 0;
}

// One window of the table. Kept for the life of the process; `window` and
// `view` are null once the window has been closed.
struct AppWindow {
  GtkApp* app = nullptr;
  WindowEntry entry;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::set<std::string, std::less<>> listening;  // event names the page listens for
  WindowBackdrop backdrop;
  bool awaiting_paint = false;  // shown over a backdrop, not painted yet
  guint paint_timeout = 0;
  // The page has drawn since its window was last shown. Until then a window
  // with a backdrop keeps its view out of sight (it could show the page's
  // frame from an earlier showing) and paints the page's shade itself.
  bool page_drawn = false;
  guint page_timeout = 0;
  // The page has reported its drawing: frames still to come before the
  // view shows (see on_page_frame).
  int frames_awaited = 0;
  guint frame_timeout = 0;
  // Events sent to the page in all; one sent since the window last showed.
  uint64_t events_sent = 0;
  bool event_since_show = false;
  bool ground_toggle = false;  // see repaint_whole_page
  bool painted_uncomposited = false;  // this showing, see prepare_painting
  WebKitHardwareAccelerationPolicy composited_policy = WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
};

class GtkApp final : public AppHandle {
 public:
  GtkApp(const AppBuilder& builder, const AppConfig& config);
  ~GtkApp() override;
  GtkApp(const GtkApp&) = delete;
  GtkApp& operator=(const GtkApp&) = delete;

  // Facilities and the shared web context; no window yet.
  Status build();
  // The windows of the table, in order, each loading its page.
  Status create_windows();
  Status run_setup();
  // Runs the event loop until exit(); answers the exit code.
  int run_loop();
  void second_start();

  // AppHandle
  bool has_window(std::string_view label) override;
  Status show_window(std::string_view label) override;
  Status hide_window(std::string_view label) override;
  Status focus_window(std::string_view label) override;
  bool window_visible(std::string_view label) override;
  void set_backdrop(std::string_view label, const RgbaImage& image) override;
  // The program's own event: the snap files it reports become readable to
  // the pages (SnapGrants::add_reported_by_event), then it is sent.
  Status emit(std::string_view event, std::string payload_json) override;
  HotkeyService& hotkeys() override { return *hotkeys_; }
  AutostartService& autostart() override { return *autostart_; }
  Notifier& notifier() override { return *notifier_; }
  Status create_tray(TrayOptions entry) override;
  const RgbaImage& window_icon() override { return icon_; }
  void exit(int code) override;
  Services& services() override { return *services_; }

  // Runs a handler of an outside event (a page call, a hotkey press, a tray
  // or window event, a second start) now, or, while another one runs, after
  // it and after those that arrived before. Commands wait with the event
  // loop running (LoopClock), so events arrive while one runs; this keeps
  // them from running inside it: no two handlers ever overlap.
  void in_turn(std::function<void()> handler);
  bool handler_running() const { return handler_running_; }

  // For the page server, the bridge and the web-view rules.
  const AppConfig& config() const { return config_; }
  const PageFacilities& page_facilities() const { return builder_.pages_; }
  const FileScope& file_scope() const { return scope_; }
  SnapGrants& snap_grants() { return snaps_; }
  AppWindow* find(std::string_view label);
  // A page command from the bridge or the automation socket.
  Result<std::string> run_command(std::string_view name, const nlohmann::json& args);
  // An event that a page sent to the pages: sent as it is, granting nothing,
  // since a page could name any file in it.
  void relay_page_event(std::string_view event, std::string payload_json);
  GtkWindow* toplevel_of(WebKitWebView* view);
  // Automation: called for every event sent to the pages.
  std::function<void(std::string_view event, const std::string& payload)> on_event_sent;

 private:
  // The window table (app_windows.cpp).
  AppWindow* live(std::string_view label);
  std::optional<Monitor> first_monitor();
  void place_over(AppWindow* w, const Monitor& monitor);
  void window_closed(AppWindow* w);
  static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer data);
  static void on_destroy(GtkWidget* widget, gpointer data);
  static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data);

  // Views out of sight until their page has drawn (view_until_drawn.cpp).
  void watch_page_drawing(AppWindow* w, WebKitUserContentManager* content);
  static void on_page_frame(WebKitUserContentManager* manager, WebKitJavascriptResult* message, gpointer data);
  static gboolean on_page_timeout(gpointer data);
  static gboolean on_frame_timeout(gpointer data);
  void hide_view_until_drawn(AppWindow* w);
  static void choose_visual(AppWindow* w, bool see_through);
  static gboolean on_view_draw(GtkWidget* view, cairo_t* cr, gpointer data);
  void page_drawn(AppWindow* w);
  static void prepare_painting(AppWindow* w);
  static void repaint_whole_page(AppWindow* w);

  // Events to the pages (page_events.cpp): sent to every page listening for
  // them and to automation, in order; they wait while a window just shown
  // over a backdrop has not been painted, at most kPaintWaitMs.
  void queue_event(std::string_view event, std::string payload_json);
  static gboolean on_send_queued(gpointer data);
  static gboolean on_paint_timeout(gpointer data);
  bool awaiting_paint() const;
  void painted(AppWindow* w);
  void send_queued();

  struct QueuedEvent {
    std::string name;
    std::string payload;
  };
  static constexpr guint kPaintWaitMs = 100;
  static constexpr guint kWebMemoryLimitMib = 512;
  // How long a view stays out of sight at most when its page does not draw.
  static constexpr guint kPageDrawWaitMs = 3000;
  // After its page's report, at most this long for each of the frames awaited,
  // and for the frame that shows the still when painted without the compositor.
  static constexpr guint kFrameWaitMs = 150;
  static constexpr guint kStillFrameWaitMs = 1000;
  static constexpr int kFramesAfterReport = 2;
  // Over a still up to this size (3840 x 2160, the largest measured) the page
  // is painted without the compositor: a drag repaints only what it changes,
  // in about half the compositor's time at 3840 x 2160, and a hidden selector
  // holds a few hundred MiB less. The view waits for the still to decode
  // (about 0.3 s there) before it shows.
  static constexpr uint64_t kUncompositedMaxPixels = 3840 * 2160;
  std::deque<QueuedEvent> queued_;

  const AppBuilder& builder_;
  const AppConfig& config_;
  std::unique_ptr<PlatformServices> platform_;
  std::unique_ptr<LoopClock> loop_clock_;
  std::optional<Services> services_;  // the platform's, waiting on loop_clock_
  std::deque<std::function<void()>> turns_;
  bool handler_running_ = false;
  std::unique_ptr<HotkeyService> hotkeys_;
  std::unique_ptr<AutostartService> autostart_;
  std::unique_ptr<Notifier> notifier_;
  std::unique_ptr<TrayIcon> tray_;
  RgbaImage icon_;
  GdkPixbuf* icon_pixbuf_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  FileScope scope_;
  SnapGrants snaps_;
  std::map<std::string, std::unique_ptr<AppWindow>, std::less<>> windows_;
  GMainLoop* loop_ = nullptr;
  int exit_code_ = 0;
};

// Serves the program's origin (pages and reported snap files) on `context`.
void register_page_scheme(WebKitWebContext* context, GtkApp& app);
// The bridge script and its message handler on a new view's content manager.
void attach_page_bridge(WebKitUserContentManager* manager, AppWindow& window);
// Navigation lock, link-click rule, native question boxes and permissions.
void attach_view_rules(WebKitWebView* view, AppWindow& window);
// The test-build automation socket; does nothing in a normal build.
void start_automation(GtkApp& app);

// The application icon as pixels.
Result<RgbaImage> load_app_icon();

}  // namespace tavimor
