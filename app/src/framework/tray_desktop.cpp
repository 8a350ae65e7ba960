// The tray icon in whatever tray the desktop has: a StatusNotifierItem when a
// StatusNotifierWatcher is on the session bus (KDE Plasma, most panels of
// today, GNOME with its AppIndicator extension), else an XEmbed status icon
// (older panels and stand-alone trays). When no tray has shown the icon a few
// seconds after it was made, the owner hears why.
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "framework/facilities.h"
#include "framework/tray_sni.h"
#include "framework/tray_status_icon.h"

namespace tavimor {

namespace {

constexpr unsigned kHostWaitSeconds = 5;
// Used twice: as the limit for the whole way to a decision, counted from construction, and as the
// timeout of the watcher query.
constexpr int kBusWaitMs = 1000;

// Chooses between two kinds of icon, step by step on the main loop. The constructor asks for the
// bus, on_bus asks whether a watcher exists, and on_watcher_owner picks the item or the XEmbed
// icon. The bus timer picks XEmbed if that takes too long, and an item that fails later is
// replaced by XEmbed. At most one of the two exists at a time.
class DesktopTray : public TrayIcon {
 public:
  explicit DesktopTray(TrayOptions entry) : entry_(std::move(entry)), cancel_(g_cancellable_new()) {
    g_bus_get(G_BUS_TYPE_SESSION, cancel_, &DesktopTray::on_bus, this);
    // A bus that does not answer does not hold the icon back.
    bus_wait_ = g_timeout_add(kBusWaitMs, &DesktopTray::on_bus_wait, this);
    host_wait_ = g_timeout_add_seconds(kHostWaitSeconds, &DesktopTray::on_host_wait, this);
  }

  // Pending bus calls still end after this object is gone, with a "cancelled" error, which is why
  // the callbacks test for that before they touch their data. Timers that have fired have set
  // their id to 0 and are skipped.
  ~DesktopTray() override {
    g_cancellable_cancel(cancel_);
    g_object_unref(cancel_);
    for (const unsigned source : {bus_wait_, host_wait_, switch_}) {
      if (source != 0) g_source_remove(source);
    }
  }
  DesktopTray(const DesktopTray&) = delete;
  DesktopTray& operator=(const DesktopTray&) = delete;

 private:
  bool chosen() const { return sni_ || xembed_; }

  // Does nothing if the icon exists already, so a late bus error after the timer has chosen is
  // harmless. The reason is kept for the message in on_host_wait.
  void use_xembed(std::string why_not_sni) {
    if (xembed_) return;
    why_not_sni_ = std::move(why_not_sni);
    xembed_ = std::make_unique<StatusIconTray>(entry_);
  }

  // The item reports back through two callbacks: the first schedules the change to XEmbed, the
  // second records that a tray host is there.
  void use_sni(GDBusConnection* bus) {
    sni_ = std::make_unique<SniTray>(
        entry_, bus,
        [this](std::string reason) {
          // The item cannot be dropped from inside its own callback.
          why_not_sni_ = std::move(reason);
          switch_ = g_idle_add(&DesktopTray::on_switch, this);
        },
        [this] { hosted_ = true; });
  }

  static void on_bus(GObject* /*source*/, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (bus == nullptr) {
      // On cancellation the tray may be destroyed already, so data is left untouched.
      const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
      g_clear_error(&error);
      if (!cancelled) static_cast<DesktopTray*>(data)->use_xembed("no session bus");
      return;
    }
    auto* self = static_cast<DesktopTray*>(data);
    // Asks the bus itself and not the watcher, so the answer comes even when no watcher runs.
    g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", g_variant_new("(s)", kSniWatcherName), G_VARIANT_TYPE("(b)"),
                           G_DBUS_CALL_FLAGS_NONE, kBusWaitMs, self->cancel_, &DesktopTray::on_watcher_owner, self);
    g_object_unref(bus);
  }

  static void on_watcher_owner(GObject* bus, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (reply == nullptr) {
      const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
      g_clear_error(&error);
      if (!cancelled) static_cast<DesktopTray*>(data)->use_xembed("the session bus did not answer");
      return;
    }
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    auto* self = static_cast<DesktopTray*>(data);
    if (self->chosen()) return;  // the bus answered too late: the XEmbed icon stays
    if (owned) {
      self->use_sni(G_DBUS_CONNECTION(bus));
    } else {
      self->use_xembed("no StatusNotifierWatcher on the session bus");
    }
  }

  // Example: with a bus that answers after 1.2 s, this picks XEmbed at 1 s, and on_watcher_owner
  // then finds the choice made and leaves it.
  static gboolean on_bus_wait(gpointer data) {
    auto* self = static_cast<DesktopTray*>(data);
    // Returning G_SOURCE_REMOVE ends the source, so its id is cleared to keep the destructor from
    // removing it again.
    self->bus_wait_ = 0;
    if (!self->chosen()) self->use_xembed("the session bus did not answer");
    return G_SOURCE_REMOVE;
  }

  static gboolean on_switch(gpointer data) {
    auto* self = static_cast<DesktopTray*>(data);
    self->switch_ = 0;
    // The item leaves the bus before the other icon is made, so the two are not shown together.
    self->sni_.reset();
    std::string why = std::move(self->why_not_sni_);
    self->use_xembed(std::move(why));
    return G_SOURCE_REMOVE;
  }

  // Runs once, 5 s after construction, whichever icon was chosen in between. It reports and
  // changes nothing: the icon stays, and a tray that starts later may still take it.
  static gboolean on_host_wait(gpointer data) {
    auto* self = static_cast<DesktopTray*>(data);
    self->host_wait_ = 0;
    if (self->hosted_ || (self->xembed_ && self->xembed_->embedded())) return G_SOURCE_REMOVE;
    std::string reason;
    const std::string waited = std::to_string(kHostWaitSeconds) + " s";
    if (self->sni_) {
      reason = "no tray host has registered with the StatusNotifierWatcher within " + waited;
    } else if (self->xembed_) {
      reason = "no system tray took the icon within " + waited + " (" + self->why_not_sni_ +
               ", and no XEmbed tray on the screen)";
    } else {
      reason = "no system tray took the icon within " + waited;
    }
    if (self->entry_.on_unavailable) self->entry_.on_unavailable(reason);
    return G_SOURCE_REMOVE;
  }

  // Declared before the icons built from it, so it is destroyed after them.
  TrayOptions entry_;
  GCancellable* cancel_;
  std::unique_ptr<SniTray> sni_;
  std::unique_ptr<StatusIconTray> xembed_;
  std::string why_not_sni_;
  unsigned bus_wait_ = 0;
  unsigned host_wait_ = 0;
  unsigned switch_ = 0;
  bool hosted_ = false;
};

}  // namespace

// Checks here what the icon code relies on: four bytes for each pixel, so a 16 by 16 image needs
// exactly 1024. The first factor is widened to size_t so that the product is not cut to a narrower
// type.
Result<std::unique_ptr<TrayIcon>> make_tray_icon(TrayOptions entry) {
  const RgbaImage& icon = entry.icon;
  if (icon.width == 0 || icon.height == 0 || icon.pixels.size() != size_t{icon.width} * icon.height * 4) {
    return err("the tray icon's image is empty or has the wrong size");
  }
  if (!gdk_display_get_default()) return err("no display for the tray icon");
  // The entry is moved only now, since icon refers into it.
  return std::unique_ptr<TrayIcon>(std::make_unique<DesktopTray>(std::move(entry)));
}

}  // namespace tavimor
