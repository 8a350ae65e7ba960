#!/usr/bin/env python3
"""Stands in for the desktop's keyring prompter on the session bus and
dismisses every prompt it is asked to show, as a user pressing Cancel would.
Each prompt shown appends a line to the file named by the first argument.

  prompter_standin.py RECORD_FILE
"""
import sys

from gi.repository import Gio, GLib

BUS_NAME = "org.gnome.keyring.SystemPrompter"
PATH = "/org/gnome/keyring/Prompter"
CALLBACK = "org.gnome.keyring.internal.Prompter.Callback"
XML = """
<node>
  <interface name="org.gnome.keyring.internal.Prompter">
    <method name="BeginPrompting"><arg name="callback" type="o" direction="in"/></method>
    <method name="PerformPrompt">
      <arg name="callback" type="o" direction="in"/>
      <arg name="type" type="s" direction="in"/>
      <arg name="properties" type="a{sv}" direction="in"/>
      <arg name="exchange" type="s" direction="in"/>
    </method>
    <method name="StopPrompting"><arg name="callback" type="o" direction="in"/></method>
  </interface>
</node>
"""

record = sys.argv[1]


def ready(connection, sender, callback, reply):
    # The prompter answers through the caller's callback object, after the call itself returned.
    connection.call(sender, callback, CALLBACK, "PromptReady",
                    GLib.Variant("(sa{sv}s)", (reply, {}, "")), None, Gio.DBusCallFlags.NONE, -1, None, None)
    return False


def on_call(connection, sender, path, interface, method, params, invocation):
    invocation.return_value(None)
    if method == "BeginPrompting":
        GLib.idle_add(ready, connection, sender, params[0], "")
    elif method == "PerformPrompt":
        with open(record, "a") as f:
            f.write(f"{params[1]} {params[2].get('title', '')}\n")
        GLib.idle_add(ready, connection, sender, params[0], "no")  # Cancel


def on_bus(connection, name):
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    connection.register_object(PATH, node.interfaces[0], on_call, None, None)


Gio.bus_own_name(Gio.BusType.SESSION, BUS_NAME, Gio.BusNameOwnerFlags.NONE, on_bus, None, lambda *a: sys.exit(1))
GLib.MainLoop().run()
