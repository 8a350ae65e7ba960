#include "framework/notifier_libnotify.h"

#include <gtk/gtk.h>
#include <libnotify/notify.h>

#include <memory>
#include <string>

#include "framework/facilities.h"

namespace tavimor {

namespace {
constexpr const char* kAppName = "Tavimor";
}  // namespace

LibnotifyNotifier::LibnotifyNotifier() { notify_init(kAppName); }

LibnotifyNotifier::~LibnotifyNotifier() {
  if (notify_is_initted()) notify_uninit();
}

Status LibnotifyNotifier::notify(std::string_view title, std::string_view body) {
  if (!notify_is_initted() && !notify_init(kAppName)) return err("notifications are not available");
  const std::string title_text(title);
  const std::string body_text(body);
  NotifyNotification* note = notify_notification_new(title_text.c_str(), body_text.c_str(), nullptr);
  // The application's icon is the default icon of its windows.
  if (GList* icons = gtk_window_get_default_icon_list(); icons != nullptr) {
    notify_notification_set_image_from_pixbuf(note, GDK_PIXBUF(icons->data));
    g_list_free(icons);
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
