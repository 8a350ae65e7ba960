#include "framework/tray_status_icon.h"

#include <gtk/gtk.h>
#include <gdk/gdkx.h>
#include <X11/Xutil.h>

#include <memory>
#include <string>

#include "framework/pixbuf_image.h"

namespace tavimor {

// GtkStatusIcon is deprecated in GTK 3 but is the only tray that reports a left click.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// Names the icon's window (its WM_CLASS) so it can be told from the program's
// other windows. gtk_status_icon_set_name cannot be used: on an icon that is
// already shown it drops the window and makes a new one, and GTK carries a
// resize still pending on the old window over to the new one; once the tray
// maps the new window GDK then logs a Gdk-CRITICAL (thaw without a freeze).
void name_icon_window(GtkStatusIcon* icon, const char* name) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
  const auto window = static_cast<Window>(gtk_status_icon_get_x11_window_id(icon));
  if (window == 0) return;
  std::string text(name);
  XClassHint hint{text.data(), text.data()};
  XSetClassHint(gdk_x11_display_get_xdisplay(display), window, &hint);
}

gboolean on_button_press(GtkStatusIcon* /*icon*/, GdkEventButton* event, gpointer data) {
  auto* tray = static_cast<StatusIconTray*>(data);
  // A double click also sends single presses; its own event adds nothing.
  if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
  if (tray->entry().on_left_click) tray->entry().on_left_click(true);
  if (tray->entry().menu_on_left_click) tray->popup_menu();
  return FALSE;
}

gboolean on_button_release(GtkStatusIcon* /*icon*/, GdkEventButton* event, gpointer data) {
  auto* tray = static_cast<StatusIconTray*>(data);
  if (event->button == GDK_BUTTON_PRIMARY && tray->entry().on_left_click) tray->entry().on_left_click(false);
  return FALSE;
}

void on_popup_menu(GtkStatusIcon* /*icon*/, guint /*button*/, guint /*time*/, gpointer data) {
  static_cast<StatusIconTray*>(data)->popup_menu();
}

void on_item_activate(GtkMenuItem* item, gpointer data) {
  auto* tray = static_cast<StatusIconTray*>(data);
  const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "tavimor-item-id"));
  if (id != nullptr && tray->entry().on_menu) tray->entry().on_menu(id);
}

}  // namespace

StatusIconTray::StatusIconTray(TrayOptions entry) : spec_(std::move(entry)) {
  GdkPixbuf* pixbuf = pixbuf_from_image(spec_.icon);
  icon_ = gtk_status_icon_new_from_pixbuf(pixbuf);
  g_object_unref(pixbuf);
  name_icon_window(icon_, kTrayIconName);
  gtk_status_icon_set_tooltip_text(icon_, spec_.tooltip.c_str());

  menu_ = gtk_menu_new();
  g_object_ref_sink(menu_);
  for (const TrayMenuItem& item : spec_.menu) {
    GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
    g_object_set_data_full(G_OBJECT(widget), "tavimor-item-id", g_strdup(item.id.c_str()), g_free);
    g_signal_connect(widget, "activate", G_CALLBACK(on_item_activate), this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), widget);
  }
  gtk_widget_show_all(menu_);

  g_signal_connect(icon_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(icon_, "button-release-event", G_CALLBACK(on_button_release), this);
  g_signal_connect(icon_, "popup-menu", G_CALLBACK(on_popup_menu), this);
  gtk_status_icon_set_visible(icon_, TRUE);
}

StatusIconTray::~StatusIconTray() {
  g_signal_handlers_disconnect_by_data(icon_, this);
  gtk_status_icon_set_visible(icon_, FALSE);
  g_object_unref(icon_);
  gtk_widget_destroy(menu_);
  g_object_unref(menu_);
}

bool StatusIconTray::embedded() const { return gtk_status_icon_is_embedded(icon_) != FALSE; }

void StatusIconTray::popup_menu() {
  if (spec_.menu.empty()) return;
  gtk_menu_popup_at_pointer(GTK_MENU(menu_), nullptr);
}

#pragma GCC diagnostic pop

}  // namespace tavimor
