#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Works the real Auto binary on a private Xvfb display, the way a user does.

check:      starts the program, waits for its window "  Auto", takes a screenshot, closes the
            window the way a window manager does (WM_DELETE_WINDOW) and expects exit status 0.
screenshot: the same, but first creates a car and drives it through the dialogs, for the README.

QT_SCALE_FACTOR (e.g. 2 or 1.5) is passed on to the program; the screen, the expected window size
and the click positions grow with it, to look at the window on a high-density display.
"""
import argparse
import math
import os
import subprocess
import sys
import time

from Xlib import X, display as xdisplay, protocol


def start_xvfb(screen="1024x768x24"):
    """A private X server on a display number it picks itself, so parallel tests never race."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen,
                             "-nolisten", "tcp"], pass_fds=(write_end,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            raise SystemExit("Xvfb did not start")
        number += chunk
    os.close(read_end)
    return xvfb, f":{int(number)}"


def wait_for(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = predicate()
        if result:
            return result
        time.sleep(0.05)
    raise SystemExit(f"timed out waiting for {what}")


def windows_named(conn, title):
    found = []
    for window in conn.screen().root.query_tree().children:
        try:
            name = window.get_full_property(conn.intern_atom("_NET_WM_NAME"), 0)
            text = name.value.decode("utf-8") if name else window.get_wm_name()
            attributes = window.get_attributes()
        except Exception:  # the window went away meanwhile
            continue
        if text == title and attributes.map_state == X.IsViewable:
            found.append(window)
    return found


def close_window(conn, window):
    protocols = conn.intern_atom("WM_PROTOCOLS")
    delete = conn.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                         data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(event)
    conn.flush()


def xdotool(env, *args):
    subprocess.run(["xdotool", *args], env=env, check=True)


def answer(env, conn, text):
    """Types into the dialog that has just opened and presses Enter."""
    time.sleep(0.4)
    if text:
        xdotool(env, "type", "--delay", "20", text)
    xdotool(env, "key", "Return")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["check", "screenshot"])
    parser.add_argument("program")
    parser.add_argument("output", help="PNG file for the screenshot")
    args = parser.parse_args()

    scale = float(os.environ.get("QT_SCALE_FACTOR") or 1)
    xvfb, name = start_xvfb(f"{math.ceil(1024 * scale)}x{math.ceil(768 * scale)}x24")
    env = dict(os.environ, DISPLAY=name, LANG="de_DE.UTF-8", LC_ALL="de_DE.UTF-8")
    env.pop("QT_QPA_PLATFORM", None)
    env.pop("WAYLAND_DISPLAY", None)
    program = None
    try:
        conn = xdisplay.Display(name)
        program = subprocess.Popen([args.program], env=env)
        window = wait_for(lambda: windows_named(conn, "  Auto"), 20, "the window '  Auto'")[0]
        geometry = window.get_geometry()
        print(f"window '  Auto' {geometry.width}x{geometry.height}, "
              f"WM_CLASS {' '.join(window.get_wm_class() or ())}")
        # Qt rounds a scaled size to whole device pixels, either way; unscaled it is exact.
        slack = 0 if scale == 1 else 1
        if abs(geometry.width - 396 * scale) > slack or abs(geometry.height - 383 * scale) > slack:
            raise SystemExit("unexpected window size")

        if args.mode == "screenshot":
            time.sleep(0.5)
            buttons = {"Erzeugen": 196, "Fahren": 236, "Tanken": 276}

            def command(button, *answers):
                xdotool(env, "mousemove", "--window", str(window.id), str(round(64 * scale)),
                        str(round(buttons[button] * scale)), "click", "1")
                for text in answers:
                    answer(env, conn, text)
                time.sleep(0.4)

            command("Erzeugen", "Golf", "50", "6")
            command("Tanken", "50")
            command("Fahren", "700")
            command("Tanken", "40")
            command("Fahren", "400")  # 1100 km: the inspection is due
            time.sleep(0.4)

        time.sleep(0.3)
        subprocess.run(["import", "-window", str(window.id), args.output], env=env, check=True)
        print(f"screenshot {args.output}")

        close_window(conn, window)
        status = program.wait(timeout=10)
        print(f"exit status {status}")
        return 0 if status == 0 else 1
    finally:
        if program and program.poll() is None:
            program.kill()
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    sys.exit(main())
