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
// one of its windows carries. None before any window exists.
GdkPixbuf* app_icon() {
  GdkPixbuf* icon = nullptr;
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

}  // namespace

LibnotifyNotifier::LibnotifyNotifier() { notify_init(kAppName); }

LibnotifyNotifier::~LibnotifyNotifier() {
  if (notify_is_initted()) notify_uninit();
}

Status LibnotifyNotifier::notify(std::string_view title, std::string_view body) {
  if (!notify_is_initted() && !notify_init(kAppName)) return err("notifications are not available");
  const std::string title_text(title);
  const std::string body_text(body);
  // The installed theme icon and launcher entry name the sender to the notification server.
  NotifyNotification* note = notify_notification_new(title_text.c_str(), body_text.c_str(), kAppId);
  notify_notification_set_hint_string(note, "desktop-entry", kAppId);
  if (GdkPixbuf* icon = app_icon(); icon != nullptr) {
    notify_notification_set_image_from_pixbuf(note, icon);
    g_object_unref(icon);
  }
  GError* error = nullptr;
  const gboolean shown = notify_notification_show(note, &error);
  g_object_unref(note);
  if (!shown) {
    std::string text = error != nullptr ? error->message : "the notification could not be shown";
    if (error != nullptr) g_error_free(error);
    return err(std::move(text));
  }
  return {};
}

std::unique_ptr<Notifier> make_notifier() { return std::make_unique<LibnotifyNotifier>(); }

}  // namespace tavimor
