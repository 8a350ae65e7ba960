/*
 * Sends title and body to the desktop's notification server. Both entry points first check the
 * byte limits; then the calling thread picks an icon and the worker receives its own copies of the
 * texts, so a queued call depends on nothing of the caller's. The first notification shown starts
 * libnotify, and the destructor shuts it down through the same worker. What the server answers is
 * reported only to the callback of notify_async(); notify() can return nothing but a length
 * refusal.
 */
#include "framework/notifier_libnotify.h"

#include <gtk/gtk.h>
#include <libnotify/notify.h>

#include <memory>
#include <string>

#include "framework/facilities.h"

namespace tavimor {

namespace {

constexpr const char* kAppName = "Tavimor";
constexpr const char* kAppId = "com.tavimor.app";

// The application's icon: the default icon of its windows, else the icon that
// one of its windows carries. None before any window exists. Main thread only.
GdkPixbuf* app_icon() {
  GdkPixbuf* icon = nullptr;
  // GTK hands over the list but not the pixbufs in it, so the icon needs a reference of its own
  // before the list is freed.
  if (GList* icons = gtk_window_get_default_icon_list(); icons != nullptr) {
    icon = GDK_PIXBUF(g_object_ref(icons->data));
    g_list_free(icons);
    return icon;
  }
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr && icon == nullptr; w = w->next) {
    if (GdkPixbuf* own = gtk_window_get_icon(GTK_WINDOW(w->data)); own != nullptr) {
      icon = GDK_PIXBUF(g_object_ref(own));
    }
  }
  g_list_free(windows);
  return icon;
}

// Counts bytes, not characters, so accented text reaches a limit sooner. A text of exactly the
// limit still passes.
std::optional<std::string> too_long(std::string_view title, std::string_view body) {
  const auto text = [](const char* what, size_t size, size_t most) {
    return std::string("the notification ") + what + " is too long (" + std::to_string(size) + " bytes; at most " +
           std::to_string(most) + ")";
  };
  if (title.size() > kMaxNotificationTitleBytes) return text("title", title.size(), kMaxNotificationTitleBytes);
  if (body.size() > kMaxNotificationBodyBytes) return text("body", body.size(), kMaxNotificationBodyBytes);
  return std::nullopt;
}

// A reference to a pixbuf that may be let go on any thread.
struct IconRef {
  // Takes over the reference that app_icon() returned without adding one. Null stands for no icon.
  explicit IconRef(GdkPixbuf* p) : pixbuf(p) {}
  ~IconRef() {
    if (pixbuf != nullptr) g_object_unref(pixbuf);
  }
  IconRef(const IconRef&) = delete;
  IconRef& operator=(const IconRef&) = delete;
  GdkPixbuf* pixbuf;
};

// On the worker thread: all of libnotify is used from there only.
Status show_now(const std::string& title, const std::string& body, GdkPixbuf* icon) {
  // Initialising here rather than in the constructor keeps it on the worker, and after a failure
  // the next notification tries again.
  if (!notify_is_initted() && !notify_init(kAppName)) return err("notifications are not available");
  // The installed theme icon and launcher entry name the sender to the notification server.
  NotifyNotification* note = notify_notification_new(title.c_str(), body.c_str(), kAppId);
  notify_notification_set_hint_string(note, "desktop-entry", kAppId);
  if (icon != nullptr) notify_notification_set_image_from_pixbuf(note, icon);
  GError* error = nullptr;
  const gboolean shown = notify_notification_show(note, &error);
  // Releasing the object does not close the notification, which the server now holds.
  g_object_unref(note);
  if (!shown) {
    std::string text = "the notification could not be shown";
    if (error != nullptr && error->message != nullptr && *error->message != '\0') text += std::string(": ") + error->message;
    if (error != nullptr) g_error_free(error);
    return err(std::move(text));
  }
  return {};
}

}  // namespace

LibnotifyNotifier::~LibnotifyNotifier() {
  (void)worker_.call_and_wait<Status>(
      [](GCancellable*) {
        // Queued on the worker because libnotify is used from that thread only, with half a second
        // in place of the usual five so that a hung service delays the exit little.
        if (notify_is_initted()) notify_uninit();
        return Status{};
      },
      {std::chrono::milliseconds(500), std::chrono::milliseconds(500)});
}

Status LibnotifyNotifier::notify(std::string_view title, std::string_view body) {
  // Checked here as well because notify_async() would report the refusal to an empty callback.
  if (auto refused = too_long(title, body)) return err(*refused);
  notify_async(title, body, nullptr);
  return {};
}

void LibnotifyNotifier::notify_async(std::string_view title, std::string_view body, Done done) {
  if (!done) done = [](const Status&) {};
  // On this path the callback runs before notify_async() returns, on the caller's thread.
  if (auto refused = too_long(title, body)) return done(err(*refused));
  // Fetched before the hand-over, since GTK may be asked on the main thread only. Copies of the
  // closure share one reference, dropped with the last of them.
  auto icon = std::make_shared<IconRef>(app_icon());
  worker_.call<Status>(
      [title = std::string(title), body = std::string(body), icon](GCancellable*) {
        return show_now(title, body, icon->pixbuf);
      },
      kLimits, std::move(done));
}

std::unique_ptr<Notifier> make_notifier() { return std::make_unique<LibnotifyNotifier>(); }

}  // namespace tavimor
