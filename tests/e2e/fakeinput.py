# SPDX-License-Identifier: MIT
"""Keys and clicks for KWin through its fake-input Wayland protocol (org_kde_kwin_fake_input,
plasma-wayland-protocols' fake-input.xml), the way KDE Connect's remote input reaches it: KWin
takes them as a user's input, focusing and activating on a click.

A small client of the Wayland wire protocol on its own socket: no toolkit and nothing to build.
Every request is followed by a wl_display.sync round trip, so once a call returns KWin has
handled it.
"""
import os
import socket
import struct

# Requests of org_kde_kwin_fake_input, in the protocol's order (version 4).
AUTHENTICATE, BUTTON, MOTION_ABSOLUTE, KEY = 0, 2, 9, 10
BTN_LEFT = 0x110
PRESSED, RELEASED = 1, 0
# Linux key codes (linux/input-event-codes.h) for what the tests type, on a US layout.
KEYS = {"Return": 28, "KP_Enter": 96, "Tab": 15, "Escape": 1, "Shift": 42, " ": 57}
KEYS.update({c: code for c, code in zip("1234567890", range(2, 12))})
KEYS.update({c: code for row, first in (("qwertyuiop", 16), ("asdfghjkl", 30), ("zxcvbnm", 44))
             for c, code in zip(row, range(first, first + len(row)))})


def _string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


def _fixed(value):
    return struct.pack("<i", round(value * 256))


class FakeInput:
    def __init__(self, runtime_dir, display):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(os.path.join(runtime_dir, display))
        self.buffer = b""
        self.next_id = 2  # 1 is wl_display
        registry = self._new_id()
        self._send(1, 1, struct.pack("<I", registry))  # wl_display.get_registry
        globals_ = {}
        for obj, opcode, body in self._round_trip():
            if obj == registry and opcode == 0:  # wl_registry.global(name, interface, version)
                name, length = struct.unpack_from("<II", body)
                interface = body[8:8 + length - 1].decode()
                version = struct.unpack_from("<I", body, 8 + length + (-length % 4))[0]
                globals_[interface] = (name, version)
        if "org_kde_kwin_fake_input" not in globals_:
            raise SystemExit("KWin offers no fake input (org_kde_kwin_fake_input)")
        name, version = globals_["org_kde_kwin_fake_input"]
        if version < 4:
            raise SystemExit(f"KWin's fake input is version {version}, keys need 4")
        self.fake = self._new_id()
        # wl_registry.bind(name, new_id of an interface named by the client)
        self._send(registry, 0, struct.pack("<I", name) + _string("org_kde_kwin_fake_input")
                   + struct.pack("<II", 4, self.fake))
        self._send(self.fake, AUTHENTICATE, _string("Auto end-to-end test") +
                   _string("drives the program under test"))
        self._round_trip()

    def _new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def _send(self, obj, opcode, body=b""):
        self.sock.sendall(struct.pack("<II", obj, (8 + len(body)) << 16 | opcode) + body)

    def _round_trip(self):
        """Sends wl_display.sync and returns the events that came before its done."""
        callback = self._new_id()
        self._send(1, 0, struct.pack("<I", callback))
        events = []
        while True:
            while len(self.buffer) < 8 or len(self.buffer) < (
                    struct.unpack_from("<I", self.buffer, 4)[0] >> 16):
                chunk = self.sock.recv(65536)
                if not chunk:
                    raise SystemExit("KWin closed the fake-input connection")
                self.buffer += chunk
            obj, word = struct.unpack_from("<II", self.buffer)
            size, opcode = word >> 16, word & 0xffff
            body, self.buffer = self.buffer[8:size], self.buffer[size:]
            if obj == 1 and opcode == 0:  # wl_display.error
                raise SystemExit(f"Wayland protocol error {struct.unpack_from('<II', body)}")
            if obj == callback:
                return events
            events.append((obj, opcode, body))

    def move_to(self, x, y):
        self._send(self.fake, MOTION_ABSOLUTE, _fixed(x) + _fixed(y))
        self._round_trip()

    def click(self):
        for state in (PRESSED, RELEASED):
            self._send(self.fake, BUTTON, struct.pack("<II", BTN_LEFT, state))
        self._round_trip()

    def _key(self, code, state):
        self._send(self.fake, KEY, struct.pack("<II", code, state))

    def key(self, name):
        self._key(KEYS[name], PRESSED)
        self._key(KEYS[name], RELEASED)
        self._round_trip()

    def type(self, text):
        for character in text:
            shifted = character.isupper()
            if shifted:
                self._key(KEYS["Shift"], PRESSED)
            self._key(KEYS[character.lower()], PRESSED)
            self._key(KEYS[character.lower()], RELEASED)
            if shifted:
                self._key(KEYS["Shift"], RELEASED)
        self._round_trip()

    def close(self):
        self.sock.close()
