#!/usr/bin/python3
"""A stand-in StatusNotifierWatcher for the end-to-end tests, on the scenario's session bus.

It owns org.kde.StatusNotifierWatcher, accepts item registrations, and for each registered item
prints one JSON line on standard output: the item's properties and its menu (com.canonical.dbusmenu
layout, labels and separators in order). Commands on standard input act on the last item:
  click LABEL   sends the menu's "clicked" event for the item with that label
  secondary     asks the item for its secondary activation (a middle click on most hosts)
Each command answers with one JSON line {"done": ...} or {"error": ...}.
"""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"


def say(value):
    sys.stdout.write(json.dumps(value, ensure_ascii=False) + "\n")
    sys.stdout.flush()


def plain(value):
    if isinstance(value, (dbus.String, dbus.ObjectPath)):
        return str(value)
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Int32, dbus.UInt32, dbus.Int64, dbus.UInt64, dbus.Int16, dbus.UInt16, dbus.Byte)):
        return int(value)
    return None


def entries(node):
    """The menu's entries, depth first below the root: (id, label or None for a separator)."""
    out = []
    for child in node[2]:
        ident, props, _ = child
        kind = str(props.get("type", "standard"))
        out.append({"id": int(ident), "separator": kind == "separator",
                    "label": None if kind == "separator" else str(props.get("label", "")),
                    "visible": bool(props.get("visible", True))})
    return out


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.bus = bus
        self.items = []
        self.last = None

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        path = service if service.startswith("/") else "/StatusNotifierItem"
        name = sender if service.startswith("/") else service
        self.items.append(f"{name}{path}")
        self.StatusNotifierItemRegistered(f"{name}{path}")
        GLib.timeout_add(300, self.describe, name, path)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, item):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        return self.GetAll(interface)[prop]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
                "IsStatusNotifierHostRegistered": dbus.Boolean(True),
                "ProtocolVersion": dbus.Int32(0)}

    def describe(self, name, path):
        try:
            item = self.bus.get_object(name, path)
            props = item.GetAll(ITEM, dbus_interface=dbus.PROPERTIES_IFACE)
            menu_path = str(props["Menu"])
            menu = self.bus.get_object(name, menu_path)
            _, root = menu.GetLayout(0, -1, dbus.Array([], signature="s"), dbus_interface=MENU)
            self.last = {"name": name, "path": path, "menu_path": menu_path, "menu": entries(root)}
            say({"item": {k: plain(v) for k, v in props.items()}, **self.last})
        except dbus.DBusException as e:
            say({"error": str(e)})
        return False

    def command(self, line):
        words = line.strip().split(" ", 1)
        if not self.last:
            return say({"error": "no item"})
        try:
            if words[0] == "click":
                entry = next(e for e in self.last["menu"] if e["label"] == words[1])
                menu = self.bus.get_object(self.last["name"], self.last["menu_path"])
                menu.Event(dbus.Int32(entry["id"]), "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
                           dbus_interface=MENU)
                say({"done": line.strip()})
            elif words[0] == "secondary":
                item = self.bus.get_object(self.last["name"], self.last["path"])
                item.SecondaryActivate(dbus.Int32(0), dbus.Int32(0), dbus_interface=ITEM)
                say({"done": "secondary"})
            else:
                say({"error": "unknown command " + words[0]})
        except (StopIteration, dbus.DBusException) as e:
            say({"error": repr(e)})


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus)
    bus.request_name(WATCHER)
    loop = GLib.MainLoop()

    def on_input(channel, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        watcher.command(line)
        return True

    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, on_input)
    say({"ready": True})
    loop.run()


if __name__ == "__main__":
    main()
