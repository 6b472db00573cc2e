#!/usr/bin/python3
"""Asks the Wayland compositor for an xdg-activation token and prints it, as a launcher does before
it starts a program (xdg-activation-v1: get_activation_token, commit, done). The token names no
seat or input serial, which a compositor accepts from a launcher that acts for the user; the test
hands it to a second start as XDG_ACTIVATION_TOKEN.

libwayland-client holds no description of this protocol, so its two interfaces are described here
as wl_interface records, following the protocol's XML.

Usage: WAYLAND_DISPLAY=... wl_activation_token.py
"""
import ctypes
import sys

wl = ctypes.CDLL("libwayland-client.so.0")
KEEP = []  # the records must outlive every call that reads them


class Message(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("signature", ctypes.c_char_p), ("types", ctypes.c_void_p)]


class Interface(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("version", ctypes.c_int), ("method_count", ctypes.c_int),
                ("methods", ctypes.c_void_p), ("event_count", ctypes.c_int), ("events", ctypes.c_void_p)]


class Argument(ctypes.Union):  # union wl_argument
    _fields_ = [("u", ctypes.c_uint32), ("s", ctypes.c_char_p), ("o", ctypes.c_void_p)]


def library_interface(name):
    return ctypes.addressof(Interface.in_dll(wl, name))


def messages(*entries):
    array = (Message * len(entries))()
    for i, (name, signature, types) in enumerate(entries):
        type_array = (ctypes.c_void_p * max(1, len(types)))(*types)
        KEEP.append(type_array)
        array[i] = Message(name, signature, ctypes.cast(type_array, ctypes.c_void_p))
    KEEP.append(array)
    return ctypes.cast(array, ctypes.c_void_p), len(entries)


def interface(name, methods, events):
    record = Interface(name, 1, methods[1], methods[0], events[1] if events else 0, events[0] if events else None)
    KEEP.append(record)
    return ctypes.addressof(record)


TOKEN = interface(b"xdg_activation_token_v1", messages(
    (b"set_serial", b"uo", [None, library_interface("wl_seat_interface")]),
    (b"set_app_id", b"s", [None]),
    (b"set_surface", b"o", [library_interface("wl_surface_interface")]),
    (b"commit", b"", []),
    (b"destroy", b"", [])), messages((b"done", b"s", [None])))
ACTIVATION = interface(b"xdg_activation_v1", messages(
    (b"destroy", b"", []),
    (b"get_activation_token", b"n", [TOKEN]),
    (b"activate", b"so", [None, library_interface("wl_surface_interface")])), None)

wl.wl_display_connect.restype = ctypes.c_void_p
wl.wl_display_connect.argtypes = [ctypes.c_char_p]
wl.wl_display_roundtrip.argtypes = [ctypes.c_void_p]
wl.wl_proxy_add_listener.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
wl.wl_proxy_marshal_array.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_void_p]
wl.wl_proxy_marshal_array_constructor.restype = ctypes.c_void_p
wl.wl_proxy_marshal_array_constructor.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_void_p, ctypes.c_void_p]
wl.wl_proxy_marshal_array_constructor_versioned.restype = ctypes.c_void_p
wl.wl_proxy_marshal_array_constructor_versioned.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_void_p,
                                                            ctypes.c_void_p, ctypes.c_uint32]


def arguments(*values):
    array = (Argument * max(1, len(values)))()
    for i, (kind, value) in enumerate(values):
        setattr(array[i], kind, value)
    return array


def listen(proxy, *callbacks):
    table = (ctypes.c_void_p * len(callbacks))(*[ctypes.cast(c, ctypes.c_void_p) for c in callbacks])
    KEEP.extend([table, *callbacks])
    wl.wl_proxy_add_listener(proxy, table, None)


def main():
    display = wl.wl_display_connect(None)
    if not display:
        sys.exit("cannot reach the compositor")
    registry = wl.wl_proxy_marshal_array_constructor(display, 1, arguments(("o", None)),
                                                     library_interface("wl_registry_interface"))
    found = {}
    on_global = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32, ctypes.c_char_p,
                                 ctypes.c_uint32)(
        lambda _d, _r, name, iface, _v: found.setdefault("name", name) if iface == b"xdg_activation_v1" else None)
    on_remove = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32)(lambda *_: None)
    listen(registry, on_global, on_remove)
    wl.wl_display_roundtrip(display)
    if "name" not in found:
        sys.exit("the compositor has no xdg-activation")
    activation = wl.wl_proxy_marshal_array_constructor_versioned(
        registry, 0, arguments(("u", found["name"]), ("s", b"xdg_activation_v1"), ("u", 1), ("o", None)), ACTIVATION, 1)
    token = wl.wl_proxy_marshal_array_constructor(activation, 1, arguments(("o", None)), TOKEN)
    result = {}
    on_done = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_char_p)(
        lambda _d, _t, text: result.setdefault("token", text.decode()))
    listen(token, on_done)
    wl.wl_proxy_marshal_array(token, 3, arguments())  # commit
    wl.wl_display_roundtrip(display)
    if "token" not in result:
        sys.exit("no token came back")
    print(result["token"])


if __name__ == "__main__":
    main()
