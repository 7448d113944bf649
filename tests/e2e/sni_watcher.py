#!/usr/bin/python3
"""A stand-in StatusNotifierWatcher with one registered host, for a private
session bus. Desktop trays (Plasma, AppIndicator, XFCE's plugin) run the
watcher; Qt shows its tray icon over D-Bus only when one answers and reports a
host. Each registered item's service and path is appended to ITEMS_FILE.

Usage: sni_watcher.py ITEMS_FILE READY_FILE
"""
import sys

from gi.repository import Gio, GLib

WATCHER = "org.kde.StatusNotifierWatcher"
HOST = "org.kde.StatusNotifierHost-stand-in"

# Qt reads the properties through introspection, so they are declared here.
XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem">
      <arg name="service" type="s" direction="in"/>
    </method>
    <method name="RegisterStatusNotifierHost">
      <arg name="service" type="s" direction="in"/>
    </method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""


def main():
    items_file, ready_file = sys.argv[1], sys.argv[2]
    items = []
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    loop = GLib.MainLoop()

    def on_call(conn, sender, path, iface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            service = params.unpack()[0]
            # An item may pass only a path; then its bus name is the sender.
            entry = f"{sender} {service}" if service.startswith("/") else f"{service} /StatusNotifierItem"
            items.append(entry)
            with open(items_file, "a", encoding="utf-8") as f:
                f.write(entry + "\n")
            conn.emit_signal(None, "/StatusNotifierWatcher", WATCHER,
                             "StatusNotifierItemRegistered", GLib.Variant("(s)", (entry,)))
        invocation.return_value(None)

    def on_get(conn, sender, path, iface, prop):
        if prop == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", items)
        if prop == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        if prop == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None

    def on_bus(conn, name):
        conn.register_object("/StatusNotifierWatcher", node.interfaces[0], on_call, on_get, None)

    def on_name(conn, name):
        Gio.bus_own_name_on_connection(conn, HOST, Gio.BusNameOwnerFlags.NONE, None, None)
        with open(ready_file, "w", encoding="utf-8") as f:
            f.write("ready\n")

    Gio.bus_own_name(Gio.BusType.SESSION, WATCHER, Gio.BusNameOwnerFlags.NONE,
                     on_bus, on_name, lambda *a: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()
