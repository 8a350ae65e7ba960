/*
 * Shows the tray icon as a StatusNotifierItem: an object on the session bus that the desktop's
 * tray reads, with its menu served by libdbusmenu. The constructor exports menu and object and
 * then asks for a bus name; once that is owned, the item registers with the watcher and asks
 * whether a tray host is present. One outcome is reported, either failure or a host, whichever
 * comes first. The bus callbacks carry the object's bare address, so the destructor has to cancel
 * or undo each of them.
 */
#include "framework/tray_sni.h"

#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <atomic>

namespace tavimor {

namespace {

// Registration sends the bus name alone, so the item must sit at this path, where hosts look by
// convention.
constexpr const char* kItemPath = "/StatusNotifierItem";
// Used for the menu server and for the Menu property; the two must agree or hosts find no menu.
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

// The contract that on_property and on_method answer to. Each property's type here must match the
// value on_property returns; a new property that is not a string needs its own branch there,
// because the fallback is an empty string.
constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// Parsed on first use and kept for the life of the process, since the returned pointer points into
// the node. Parse errors are not examined, so the XML must stay well formed.
GDBusInterfaceInfo* item_interface() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
  return node->interfaces[0];
}

// The icon as the protocol carries it: width, height and ARGB32 pixels in
// network byte order.
GVariant* pixmaps(const RgbaImage& image) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  // An image with no area gives an empty list, not an entry of size 0.
  if (image.width > 0 && image.height > 0) {
    std::string argb(image.pixels.size(), '\0');
    for (size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
      // Alpha moves from last to first: R, G, B, A of 10, 20, 30, 255 become 255, 10, 20, 30.
      // Writing single bytes gives network order on any machine.
      argb[i] = static_cast<char>(image.pixels[i + 3]);
      argb[i + 1] = static_cast<char>(image.pixels[i]);
      argb[i + 2] = static_cast<char>(image.pixels[i + 1]);
      argb[i + 3] = static_cast<char>(image.pixels[i + 2]);
    }
    // Copies the bytes, so the local string may go when this returns.
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&list, "(ii@ay)", static_cast<int>(image.width), static_cast<int>(image.height), bytes);
  }
  return g_variant_builder_end(&list);
}

// The element type has to be given, because an empty array has no element to take it from.
GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// dbusmenu reads an underscore as the mark of an access key; a doubled one is a plain underscore.
std::string menu_label(const std::string& text) {
  std::string label;
  for (const char c : text) {
    // "save_as" becomes "save__as".
    if (c == '_') label.push_back('_');
    label.push_back(c);
  }
  return label;
}

// One handler serves all the menu items; the id attached to the item in the constructor tells
// which was chosen.
void on_menu_item(DbusmenuMenuitem* item, guint /*timestamp*/, gpointer data) {
  const auto* entry = static_cast<const TrayOptions*>(data);
  const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "tavimor-item-id"));
  if (id != nullptr && entry->on_menu) entry->on_menu(id);
}

}  // namespace

SniTray::SniTray(const TrayOptions& entry, GDBusConnection* bus, std::function<void(std::string)> on_failed,
                 std::function<void()> on_hosted)
    : entry_(entry),
      bus_(G_DBUS_CONNECTION(g_object_ref(bus))),
      on_failed_(std::move(on_failed)),
      on_hosted_(std::move(on_hosted)),
      cancel_(g_cancellable_new()) {
  // Keeps names apart when one process makes several icons: process 1234 gets names ending in
  // "-1234-1" and then "-1234-2".
  static std::atomic<int> count{0};
  bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" + std::to_string(++count);

  DbusmenuMenuitem* root = dbusmenu_menuitem_new();
  for (const TrayMenuItem& item : entry_.menu) {
    DbusmenuMenuitem* child = dbusmenu_menuitem_new();
    dbusmenu_menuitem_property_set(child, DBUSMENU_MENUITEM_PROP_LABEL, menu_label(item.text).c_str());
    // The menu item owns this copy of the id and frees it with g_free.
    g_object_set_data_full(G_OBJECT(child), "tavimor-item-id", g_strdup(item.id.c_str()), g_free);
    g_signal_connect(child, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_menu_item),
                     const_cast<TrayOptions*>(&entry_));
    dbusmenu_menuitem_child_append(root, child);
    // The root keeps the child from here on.
    g_object_unref(child);
  }
  menu_ = dbusmenu_server_new(kMenuPath);
  dbusmenu_server_set_root(menu_, root);
  g_object_unref(root);

  // There is no handler for writing, as the properties are all read-only.
  static const GDBusInterfaceVTable vtable = {&SniTray::on_method, &SniTray::on_property, nullptr, {}};
  GError* error = nullptr;
  // Exported before the name is requested, so a host that learns the name finds the properties
  // ready.
  object_id_ = g_dbus_connection_register_object(bus_, kItemPath, item_interface(), &vtable, this, nullptr, &error);
  if (object_id_ == 0) {
    // Kept in the object until the idle callback below can report it.
    pending_failure_ = std::string("cannot put the tray item on the session bus: ") +
                       (error != nullptr ? error->message : "unknown error");
    g_clear_error(&error);
    // Reported from the main loop: the owner is not done constructing us yet.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<SniTray*>(data);
          self->fail(self->pending_failure_);
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    return;
  }
  // Subscribed before the item registers, so a host that turns up between the property query and
  // its answer is not missed.
  host_signal_id_ = g_dbus_connection_signal_subscribe(bus_, kSniWatcherName, kSniWatcherName,
                                                       "StatusNotifierHostRegistered", kWatcherPath, nullptr,
                                                       G_DBUS_SIGNAL_FLAGS_NONE, &SniTray::on_host_registered, this,
                                                       nullptr);
  // Without queueing, a name that is already taken ends in on_name_lost at once instead of waiting
  // for its owner to leave.
  name_id_ = g_bus_own_name_on_connection(bus_, bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                          &SniTray::on_name_acquired, &SniTray::on_name_lost, this, nullptr);
}

// Cancelling makes pending calls end with an error, and their callbacks then leave this object
// alone. The idle report is removed by its data pointer. The ids are tested against 0 because a
// failed export leaves the constructor before the subscription and the name. The connection goes
// last, since the steps before it use it.
SniTray::~SniTray() {
  g_cancellable_cancel(cancel_);
  g_object_unref(cancel_);
  g_idle_remove_by_data(this);
  if (host_signal_id_ != 0) g_dbus_connection_signal_unsubscribe(bus_, host_signal_id_);
  if (name_id_ != 0) g_bus_unown_name(name_id_);
  if (object_id_ != 0) g_dbus_connection_unregister_object(bus_, object_id_);
  g_object_unref(menu_);
  g_object_unref(bus_);
}

// Shares reported_ with hosted(), so the first outcome stands: a name lost after a host was found
// is not reported, and a host that appears after a failure is ignored.
void SniTray::fail(std::string reason) {
  if (reported_) return;
  reported_ = true;
  if (on_failed_) on_failed_(std::move(reason));
}

void SniTray::hosted() {
  if (reported_) return;
  reported_ = true;
  if (on_hosted_) on_hosted_();
}

// Second step: tells the watcher about the item by its bus name and allows 5 s for the answer.
void SniTray::on_name_acquired(GDBusConnection* bus, const char* name, gpointer data) {
  auto* self = static_cast<SniTray*>(data);
  g_dbus_connection_call(bus, kSniWatcherName, kWatcherPath, kSniWatcherName, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", name), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, self->cancel_,
                         &SniTray::on_registered, self);
}

// Also runs if the name is lost later on; fail() then drops the report if an outcome has been
// given.
void SniTray::on_name_lost(GDBusConnection* /*bus*/, const char* name, gpointer data) {
  static_cast<SniTray*>(data)->fail(std::string("cannot own the bus name ") + name);
}

// Success means just that the watcher knows the item, not that a tray shows it, so the next
// question is whether a host is registered.
void SniTray::on_registered(GObject* bus, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (reply == nullptr) {
    // A cancelled call may arrive after the destructor, so data is used for other errors only.
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      static_cast<SniTray*>(data)->fail(std::string("the StatusNotifierWatcher refused the icon: ") + error->message);
    }
    g_clear_error(&error);
    return;
  }
  g_variant_unref(reply);
  auto* self = static_cast<SniTray*>(data);
  g_dbus_connection_call(self->bus_, kSniWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", kSniWatcherName, "IsStatusNotifierHostRegistered"),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000, self->cancel_,
                         &SniTray::on_host_property, self);
}

// A "no" is not a failure: the outcome stays open, and on_host_registered can still settle it.
void SniTray::on_host_property(GObject* bus, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (reply == nullptr) {
    // Cancelled, or a watcher that does not say: the host's signal may still come.
    g_clear_error(&error);
    return;
  }
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  // The type is checked first because g_variant_get_boolean accepts nothing but a boolean, and a
  // watcher could send another type inside the variant.
  const bool registered = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
  g_variant_unref(value);
  g_variant_unref(reply);
  if (registered) static_cast<SniTray*>(data)->hosted();
}

// Comes from the watcher when a tray host starts after the item was made.
void SniTray::on_host_registered(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
                                 gpointer data) {
  static_cast<SniTray*>(data)->hosted();
}

void SniTray::on_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
                        GVariant* /*params*/, GDBusMethodInvocation* call, gpointer data) {
  auto* self = static_cast<SniTray*>(data);
  // Copied before the reply, which gives up the invocation that the method's text may belong to.
  const std::string name = method;
  // Answered first: a handler may run a while or end the program.
  g_dbus_method_invocation_return_value(call, nullptr);
  if (name == "Activate") {
    // A left click: the host reports it once; the handler hears a press and a release.
    if (self->entry_.on_left_click) {
      self->entry_.on_left_click(true);
      self->entry_.on_left_click(false);
    }
  }
  // ContextMenu: hosts read the menu through the Menu property instead.
  // SecondaryActivate (middle click) and Scroll do nothing.
}

// Called for each read by a host. Values are built afresh from the entry, and the type of each
// must match kItemXml.
GVariant* SniTray::on_property(GDBusConnection*, const char*, const char*, const char*, const char* property,
                               GError** /*error*/, gpointer data) {
  auto* self = static_cast<SniTray*>(data);
  const std::string name = property;
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string(self->entry_.id.c_str());
  if (name == "Title") return g_variant_new_string("");
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  // The icon travels as pixels; IconName falls through to the empty string at the end.
  if (name == "IconPixmap") return pixmaps(self->entry_.icon);
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return no_pixmaps();
  if (name == "ToolTip") {
    // The parts are icon name, icon pixels, title and body; the tooltip text goes in as the title.
    return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), self->entry_.tooltip.c_str(), "");
  }
  // Tells the host that a left click should open the menu instead of calling Activate.
  if (name == "ItemIsMenu") return g_variant_new_boolean(self->entry_.menu_on_left_click);
  if (name == "Menu") return g_variant_new_object_path(kMenuPath);
  return g_variant_new_string("");  // the icon names and the attention movie: none
}

}  // namespace tavimor
