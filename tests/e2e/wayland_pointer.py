#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A pointer for a headless wlroots compositor, for the end-to-end tests.

A headless session has no input devices, so its seat offers programs no
pointer at all. This registers a virtual pointer (the wlr virtual-pointer
protocol) and keeps it while it runs, so that the seat has one from the
start, then moves and clicks it as told on standard input, a command a line:

    move X Y       put the pointer at X, Y of the output (its size is given
                   as the two arguments, by default 1024 768)
    press          press the left button
    release        release it
    sync           answer "ok" once the compositor has taken all before
    window         map a small window of its own (app id
                   "padwick-test-window"), answer "window" once shown
    token          ask for an xdg-activation token, as a launcher does, and
                   answer "token TOKEN"

It speaks the Wayland wire protocol itself; the session needs no client
library. Ends at the end of its input.
"""
import array
import os
import socket
import struct
import sys
import time

BTN_LEFT = 0x110


class Connection:
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.next_id = 2  # 1 is the display
        self.buffer = b""
        self.globals = {}
        self.bound = {}

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def send(self, obj, opcode, payload=b"", fd=None):
        size = 8 + len(payload)
        message = struct.pack("<II", obj, size << 16 | opcode) + payload
        if fd is None:
            self.sock.sendall(message)
        else:
            self.sock.sendmsg([message], [(socket.SOL_SOCKET, socket.SCM_RIGHTS,
                                           array.array("i", [fd]))])

    def receive(self):
        while len(self.buffer) < 8:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise SystemExit("the compositor closed the connection")
            self.buffer += chunk
        obj, word = struct.unpack("<II", self.buffer[:8])
        size = word >> 16
        while len(self.buffer) < size:
            self.buffer += self.sock.recv(4096)
        payload = self.buffer[8:size]
        self.buffer = self.buffer[size:]
        return obj, word & 0xFFFF, payload

    def roundtrip(self, on_event=None):
        callback = self.new_id()
        self.send(1, 0, struct.pack("<I", callback))  # wl_display.sync
        while True:
            obj, opcode, payload = self.receive()
            if obj == callback:
                return
            if obj == 1 and opcode == 0:  # wl_display.error
                _, code = struct.unpack("<II", payload[:8])
                raise SystemExit("protocol error %d: %s" % (code, text(payload[8:])))
            if on_event:
                on_event(obj, opcode, payload)
            if self.on_any_event:
                self.on_any_event(obj, opcode, payload)

    on_any_event = None


def string(value):
    data = value.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


def text(payload):
    (length,) = struct.unpack("<I", payload[:4])
    return payload[4:4 + length - 1].decode()


def show_window(wayland, bind):
    """Maps a small grey xdg-shell window, as any program's window."""
    compositor = bind("wl_compositor", 1)
    shm = bind("wl_shm", 1)
    wm_base = bind("xdg_wm_base", 1)
    surface = wayland.new_id()
    wayland.send(compositor, 0, struct.pack("<I", surface))  # create_surface
    xdg_surface = wayland.new_id()
    wayland.send(wm_base, 2, struct.pack("<II", xdg_surface, surface))  # get_xdg_surface
    toplevel = wayland.new_id()
    wayland.send(xdg_surface, 1, struct.pack("<I", toplevel))  # get_toplevel
    wayland.send(toplevel, 2, string("padwick test window"))  # set_title
    wayland.send(toplevel, 3, string("padwick-test-window"))  # set_app_id

    configured = []

    def answer(obj, opcode, payload):
        if obj == wm_base and opcode == 0:  # ping
            wayland.send(wm_base, 3, payload[:4])  # pong
        elif obj == xdg_surface and opcode == 0:  # configure
            wayland.send(xdg_surface, 4, payload[:4])  # ack_configure
            configured.append(True)

    wayland.on_any_event = answer
    wayland.send(surface, 6)  # commit: the first configure follows, later
    while not configured:
        wayland.roundtrip()
    width, height = 200, 150
    stride = width * 4
    fd = os.memfd_create("padwick-test-window")
    os.write(fd, b"\x80\x80\x80\xff" * (width * height))
    pool = wayland.new_id()
    wayland.send(shm, 0, struct.pack("<II", pool, stride * height), fd=fd)  # create_pool
    os.close(fd)
    buffer = wayland.new_id()
    # create_buffer, format 1: XRGB8888
    wayland.send(pool, 0, struct.pack("<IiiiiI", buffer, 0, width, height, stride, 1))
    wayland.send(surface, 1, struct.pack("<Iii", buffer, 0, 0))  # attach
    wayland.send(surface, 2, struct.pack("<iiii", 0, 0, width, height))  # damage
    wayland.send(surface, 6)  # commit
    wayland.roundtrip()


def activation_token(wayland, bind):
    """A token from xdg_activation_v1, with no seat or serial, as a launcher
    asks for one for the program it starts."""
    if "xdg_activation_v1" not in wayland.bound:
        wayland.bound["xdg_activation_v1"] = bind("xdg_activation_v1", 1)
    token = wayland.new_id()
    wayland.send(wayland.bound["xdg_activation_v1"], 1, struct.pack("<I", token))  # get_activation_token
    wayland.send(token, 3)  # commit
    done = []

    def on_done(obj, opcode, payload):
        if obj == token and opcode == 0:
            done.append(text(payload))

    wayland.roundtrip(on_done)
    wayland.send(token, 4)  # destroy
    if not done:
        raise SystemExit("no activation token")
    return done[0]


def main():
    runtime = os.environ["XDG_RUNTIME_DIR"]
    wayland = Connection(os.path.join(runtime, os.environ.get("WAYLAND_DISPLAY", "wayland-0")))
    registry = wayland.new_id()
    wayland.send(1, 1, struct.pack("<I", registry))  # wl_display.get_registry

    def on_global(obj, opcode, payload):
        if obj == registry and opcode == 0:
            (name,) = struct.unpack("<I", payload[:4])
            interface = text(payload[4:])
            wayland.globals.setdefault(interface, name)

    wayland.roundtrip(on_global)

    def bind(interface, version):
        if interface not in wayland.globals:
            raise SystemExit("the compositor offers no " + interface)
        obj = wayland.new_id()
        wayland.send(registry, 0, struct.pack("<I", wayland.globals[interface]) + string(interface) +
                     struct.pack("<II", version, obj))
        return obj

    seat = bind("wl_seat", 1)
    manager = bind("zwlr_virtual_pointer_manager_v1", 1)
    pointer = wayland.new_id()
    wayland.send(manager, 0, struct.pack("<II", seat, pointer))  # create_virtual_pointer
    wayland.roundtrip()
    print("ready", flush=True)

    width, height = (int(v) for v in (sys.argv[1:3] if len(sys.argv) > 2 else (1024, 768)))

    def now():
        return int(time.monotonic() * 1000) & 0xFFFFFFFF

    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "move":
            x, y = int(words[1]), int(words[2])
            # The extent is the output's size, so X, Y are its pixels.
            wayland.send(pointer, 1, struct.pack("<IIIII", now(), x, y, width, height))
        elif words[0] in ("press", "release"):
            wayland.send(pointer, 2, struct.pack("<III", now(), BTN_LEFT, words[0] == "press"))
        elif words[0] == "sync":
            wayland.roundtrip()
            print("ok", flush=True)
            continue
        elif words[0] == "window":
            show_window(wayland, bind)
            print("window", flush=True)
            continue
        elif words[0] == "token":
            print("token " + activation_token(wayland, bind), flush=True)
            continue
        else:
            raise SystemExit("unknown command: " + line.strip())
        wayland.send(pointer, 4)  # frame
        wayland.roundtrip()


if __name__ == "__main__":
    main()
