#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Works the real Auto binary on a private X display, the way a user does.

check:      starts the program, waits for its window "  Auto" and its first frame, takes a
            screenshot, closes the window the way a window manager does (WM_DELETE_WINDOW) and
            expects exit status 0.
screenshot: the same, but first creates a car and drives it through the dialogs, for the README.

The program gets a private session (privatesession.py): its own Xvfb, D-Bus session bus, home
and runtime directory, German regional settings; nothing comes from the caller's desktop, and
everything started is ended again. QT_SCALE_FACTOR (e.g. 2 or 1.5) is passed on to the program;
the screen, the expected window size and the click positions grow with it, to look at the window
on a high-density display.
"""
import argparse
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# close_window, wait_for and windows_named are also used from here by the other scripts.
from privatesession import (Driver, PrivateSession, close_window, settle,  # noqa: E402,F401
                            wait_for, windows_named)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["check", "screenshot"])
    parser.add_argument("program")
    parser.add_argument("output", help="PNG file for the screenshot")
    args = parser.parse_args()

    scale = float(os.environ.get("QT_SCALE_FACTOR") or 1)
    screen = f"{math.ceil(1024 * scale)}x{math.ceil(768 * scale)}x24"
    with PrivateSession(screen) as session:
        env = dict(session.env)
        if scale != 1:
            env["QT_SCALE_FACTOR"] = os.environ["QT_SCALE_FACTOR"]
        program = session.start("the program", [os.path.abspath(args.program)], env=env)
        alive = [program, *session.servers()]
        conn = session.conn
        window = wait_for(lambda: windows_named(conn, "  Auto"), 60, "the window '  Auto'",
                          alive)[0]
        geometry = window.get_geometry()
        print(f"window '  Auto' {geometry.width}x{geometry.height}, "
              f"WM_CLASS {' '.join(window.get_wm_class() or ())}")
        # Qt rounds a scaled size to whole device pixels, either way; unscaled it is exact.
        slack = 0 if scale == 1 else 1
        if abs(geometry.width - 396 * scale) > slack or abs(geometry.height - 383 * scale) > slack:
            raise SystemExit("unexpected window size")

        # The window was exposed when it was mapped; once settled, its first frame is drawn.
        settle(conn, window, alive)
        if args.mode == "screenshot":
            driver = Driver(session, window, program, scale)
            driver.command("Erzeugen", "Golf", "50", "6")
            driver.command("Tanken", "50")
            driver.command("Fahren", "700")
            driver.command("Tanken", "40")
            driver.command("Fahren", "400")  # 1100 km: the inspection is due

        session.run(["import", "-window", str(window.id), args.output])
        print(f"screenshot {args.output}")

        close_window(conn, window)
        status = program.wait(30)
        print(f"exit status {status}")
        return 0 if status == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
