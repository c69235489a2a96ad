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

It speaks the Wayland wire protocol itself; the session needs no client
library. Ends at the end of its input.
"""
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

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def send(self, obj, opcode, payload=b""):
        size = 8 + len(payload)
        self.sock.sendall(struct.pack("<II", obj, size << 16 | opcode) + payload)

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


def string(value):
    data = value.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


def text(payload):
    (length,) = struct.unpack("<I", payload[:4])
    return payload[4:4 + length - 1].decode()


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
        else:
            raise SystemExit("unknown command: " + line.strip())
        wayland.send(pointer, 4)  # frame
        wayland.roundtrip()


if __name__ == "__main__":
    main()
