#!/usr/bin/env python3
"""A StatusNotifierWatcher with a tray host, as a desktop panel has them, and a
client that plays the host's part towards a registered item.

  sni_host.py watch              owns org.kde.StatusNotifierWatcher on the session
                                 bus, says a host is registered, and prints
                                 "registered SERVICE" for every item that registers
  sni_host.py props SERVICE      prints the item's Id, ToolTip text, ItemIsMenu,
                                 Menu path and icon sizes, one "key=value" a line
  sni_host.py activate SERVICE   a left click on the item (Activate)
  sni_host.py menu SERVICE       prints the menu's items as "id<TAB>label"
  sni_host.py click SERVICE ID   a click on the menu item ID
"""
import sys

import dbus
import dbus.service

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
PROPS = "org.freedesktop.DBus.Properties"


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.items = []

    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        name = service if not service.startswith("/") else sender
        self.items.append(name)
        print("registered " + name, flush=True)
        self.StatusNotifierItemRegistered(name)

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    def _props(self):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self._props()[name]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self._props()


def watch():
    import dbus.mainloop.glib
    from gi.repository import GLib

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus)
    name = dbus.service.BusName(WATCHER, bus, do_not_queue=True)
    print("watching", flush=True)
    GLib.MainLoop().run()
    del watcher, name


def item(bus, service):
    return bus.get_object(service, "/StatusNotifierItem")


def main():
    command = sys.argv[1]
    if command == "watch":
        return watch()
    bus = dbus.SessionBus()
    service = sys.argv[2]
    obj = item(bus, service)
    if command == "props":
        p = dbus.Interface(obj, PROPS).GetAll(ITEM)
        print("Id=" + p["Id"])
        print("ToolTip=" + p["ToolTip"][2])
        print("ItemIsMenu=" + str(bool(p["ItemIsMenu"])))
        print("Menu=" + p["Menu"])
        print("Icons=" + " ".join("%dx%d:%d" % (w, h, len(data)) for w, h, data in p["IconPixmap"]))
    elif command == "activate":
        dbus.Interface(obj, ITEM).Activate(0, 0)
    elif command in ("menu", "click"):
        path = dbus.Interface(obj, PROPS).Get(ITEM, "Menu")
        menu = dbus.Interface(bus.get_object(service, path), MENU)
        if command == "menu":
            _, (_, _, children) = menu.GetLayout(0, -1, ["label"])
            for child_id, props, _ in children:
                print("%d\t%s" % (child_id, props.get("label", "")))
        else:
            menu.Event(int(sys.argv[3]), "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0))
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
