#!/usr/bin/python3
"""Prints, as one JSON line each, the client messages that X clients send to the root window: what
they ask of a window manager (WM_CHANGE_STATE to minimise, _NET_ACTIVE_WINDOW, …). The test display
runs no window manager to carry them out, so this is where a window's requests can be seen.

Messages sent to the root with SubstructureRedirect|SubstructureNotify reach every client that
selected either mask; this one selects SubstructureNotify only, so it manages nothing.

Usage: x_root_messages.py   (prints {"ready": true} first; ends on SIGTERM)
"""
import ctypes
import json
import sys

X = ctypes.CDLL("libX11.so.6")
X.XOpenDisplay.restype = ctypes.c_void_p
X.XOpenDisplay.argtypes = [ctypes.c_char_p]
X.XDefaultRootWindow.restype = ctypes.c_ulong
X.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
X.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
X.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
X.XGetAtomName.restype = ctypes.c_void_p
X.XGetAtomName.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
X.XFree.argtypes = [ctypes.c_void_p]
X.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]

CLIENT_MESSAGE = 33
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("message", ClientMessage), ("pad", ctypes.c_long * 24)]


def atom_name(display, atom):
    name = X.XGetAtomName(display, atom)
    if not name:
        return str(atom)
    text = ctypes.string_at(name).decode("latin-1")
    X.XFree(name)
    return text


def main():
    display = X.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    X.XSelectInput(display, X.XDefaultRootWindow(display), SUBSTRUCTURE_NOTIFY_MASK)
    X.XSync(display, 0)
    print(json.dumps({"ready": True}), flush=True)
    event = Event()
    while True:
        X.XNextEvent(display, ctypes.byref(event))
        if event.type != CLIENT_MESSAGE:
            continue
        m = event.message
        print(json.dumps({"type": atom_name(display, m.message_type), "window": m.window,
                          "data": list(m.data) if m.format == 32 else None}), flush=True)


if __name__ == "__main__":
    main()
