#!/usr/bin/env python3
"""Stand-ins for desktop services on the test's session bus.

  bus_standin.py hung NAME...
      owns each NAME and never answers a method call made to it: a service
      that has hung
  bus_standin.py first-login LOG
      a Secret Service without any keyring yet, as at a user's first login:
      storing a secret needs the default keyring made, which asks the user
      through a prompt. Each prompt shown appends "prompt" to LOG. The prompt
      stays open (the user does not answer) until this process gets SIGUSR1,
      then it is dismissed.

Prints "ready" once the names are owned.
"""
import signal
import sys

import dbus
import dbus.lowlevel
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

SECRETS = "org.freedesktop.secrets"
SERVICE_PATH = "/org/freedesktop/secrets"
SERVICE_IFACE = "org.freedesktop.Secret.Service"
PROMPT_IFACE = "org.freedesktop.Secret.Prompt"
PROPS_IFACE = "org.freedesktop.DBus.Properties"


def hung(bus, names):
    def swallow(_bus, message):
        if isinstance(message, dbus.lowlevel.MethodCallMessage) and message.get_destination() in owned:
            return dbus.lowlevel.HANDLER_RESULT_HANDLED  # and no reply, ever
        return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED

    owned = set(names) | {bus.get_unique_name()}
    for name in names:
        bus.request_name(name, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    bus.add_message_filter(swallow)


class Prompt(dbus.service.Object):
    def __init__(self, bus, path, log):
        super().__init__(bus, path)
        self.log = log

    @dbus.service.method(PROMPT_IFACE, in_signature="s", out_signature="")
    def Prompt(self, window_id):
        with open(self.log, "a") as f:
            f.write("prompt\n")

    @dbus.service.method(PROMPT_IFACE, in_signature="", out_signature="")
    def Dismiss(self):
        self.Completed(True, dbus.ObjectPath("/", variant_level=1))

    @dbus.service.signal(PROMPT_IFACE, signature="bv")
    def Completed(self, dismissed, result):
        pass


class FirstLoginService(dbus.service.Object):
    def __init__(self, bus, log):
        super().__init__(bus, SERVICE_PATH)
        self.bus = bus
        self.log = log
        self.prompts = []
        self.sessions = 0

    @dbus.service.method(PROPS_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        return self.GetAll(interface)[prop]

    @dbus.service.method(PROPS_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"Collections": dbus.Array([], signature="o")}

    @dbus.service.method(SERVICE_IFACE, in_signature="sv", out_signature="vo")
    def OpenSession(self, algorithm, _input):
        if algorithm != "plain":
            raise dbus.exceptions.DBusException("only plain", name="org.freedesktop.DBus.Error.NotSupported")
        self.sessions += 1
        return dbus.String("", variant_level=1), dbus.ObjectPath(f"{SERVICE_PATH}/session/s{self.sessions}")

    @dbus.service.method(SERVICE_IFACE, in_signature="s", out_signature="o")
    def ReadAlias(self, _name):
        return dbus.ObjectPath("/")

    @dbus.service.method(SERVICE_IFACE, in_signature="a{ss}", out_signature="aoao")
    def SearchItems(self, _attributes):
        return dbus.Array([], signature="o"), dbus.Array([], signature="o")

    @dbus.service.method(SERVICE_IFACE, in_signature="a{sv}s", out_signature="oo")
    def CreateCollection(self, _properties, _alias):
        path = f"{SERVICE_PATH}/prompt/p{len(self.prompts) + 1}"
        self.prompts.append(Prompt(self.bus, path, self.log))
        return dbus.ObjectPath("/"), dbus.ObjectPath(path)

    def dismiss_all(self):
        for prompt in self.prompts:
            prompt.Completed(True, dbus.ObjectPath("/", variant_level=1))
        return GLib.SOURCE_CONTINUE


def main(argv):
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    if argv[1] == "hung":
        hung(bus, argv[2:])
    elif argv[1] == "first-login":
        open(argv[2], "a").close()
        service = FirstLoginService(bus, argv[2])
        bus.request_name(SECRETS, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
        GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, service.dismiss_all)
    else:
        print(__doc__, file=sys.stderr)
        return 2
    print("ready", flush=True)
    GLib.MainLoop().run()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
