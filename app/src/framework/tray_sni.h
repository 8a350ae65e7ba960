#pragma once
// The tray icon as a StatusNotifierItem: an object on the session bus that a
// StatusNotifierWatcher hands to the desktop's tray hosts, with its menu
// exported through com.canonical.dbusmenu.
#include <gio/gio.h>

#include <functional>
#include <string>

#include "framework/facilities.h"

typedef struct _DbusmenuServer DbusmenuServer;

namespace tavimor {

inline constexpr const char* kSniWatcherName = "org.kde.StatusNotifierWatcher";

class SniTray : public TrayIcon {
 public:
  // `on_failed` gets the reason when the watcher refuses the item or the item
  // cannot be put on the bus; `on_hosted` is called once a tray host shows it.
  // Neither is called after the object is gone.
  SniTray(const TrayOptions& entry, GDBusConnection* bus, std::function<void(std::string)> on_failed,
          std::function<void()> on_hosted);
  ~SniTray() override;
  SniTray(const SniTray&) = delete;
  SniTray& operator=(const SniTray&) = delete;

 private:
  static void on_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
                        GVariant* params, GDBusMethodInvocation* call, gpointer self);
  static GVariant* on_property(GDBusConnection*, const char*, const char*, const char*, const char* property,
                               GError** error, gpointer self);
  static void on_name_acquired(GDBusConnection*, const char*, gpointer self);
  static void on_name_lost(GDBusConnection*, const char*, gpointer self);
  static void on_registered(GObject* bus, GAsyncResult* result, gpointer self);
  static void on_host_property(GObject* bus, GAsyncResult* result, gpointer self);
  static void on_host_registered(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
                                 gpointer self);
  void fail(std::string reason);
  void hosted();

  const TrayOptions& entry_;
  GDBusConnection* bus_;
  std::function<void(std::string)> on_failed_;
  std::function<void()> on_hosted_;
  std::string bus_name_;
  unsigned object_id_ = 0;
  unsigned name_id_ = 0;
  unsigned host_signal_id_ = 0;
  DbusmenuServer* menu_ = nullptr;
  GCancellable* cancel_ = nullptr;
  std::string pending_failure_;
  bool reported_ = false;
};

}  // namespace tavimor
