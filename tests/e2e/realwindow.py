#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Works the real Auto binary on a private X display, the way a user does.

check:      starts the program, waits for its window "  Auto" and its first frame, creates a car
            on an empty tank and refuels it twice through the dialogs, photographing the window
            after each step: the fill level's label must be painted red on the empty tank, yellow
            on the reserve and in the button face when full. The last photograph goes to OUTPUT.
            Closing the window the way a window manager does (WM_DELETE_WINDOW) ends the program
            with status 0.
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
from collections import Counter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from Xlib import X  # noqa: E402

from harness import check, finish  # noqa: E402
from privatesession import (Driver, PrivateSession, closing_ends, settle,  # noqa: E402
                            wait_for, windows_named)
from picture import Picture  # noqa: E402

# The fill level's label (TankLabel in Unit1.ui): x, y, width, height, unscaled.
TANK_LABEL = (152, 264, 47, 24)
RED, YELLOW = b"\xff\x00\x00", b"\xff\xff\x00"


def photograph(window):
    """The window's pixels as the X server has them: without a compositor, what is shown."""
    geometry = window.get_geometry()
    image = window.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xffffffff)
    return Picture.from_bgrx(geometry.width, geometry.height, image.data)


def painted(picture, rect, scale):
    """The colour most of rect's pixels have (a label's background; its ink is the smaller
    part), as its three bytes R, G, B."""
    x, y, width, height = (round(v * scale) for v in rect)
    label = picture.crop(x, y, width, height)
    pixels = Counter(label.rgb[i:i + 3] for i in range(0, len(label.rgb), 3))
    return pixels.most_common(1)[0][0]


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
        check(abs(geometry.width - 396 * scale) <= slack
              and abs(geometry.height - 383 * scale) <= slack,
              f"window size {geometry.width}x{geometry.height} for 396x383 at scale {scale}")

        # The window was exposed when it was mapped; once settled, its first frame is drawn.
        settle(conn, window, alive)
        driver = Driver(session, window, program, scale)
        if args.mode == "screenshot":
            driver.command("Erzeugen", "Golf", "50", "6")
            driver.command("Tanken", "50")
            driver.command("Fahren", "700")
            driver.command("Tanken", "40")
            driver.command("Fahren", "400")  # 1100 km: the inspection is due
            picture = photograph(window)
        else:
            face = painted(photograph(window), TANK_LABEL, scale)
            # A settled command has its repaint on the screen (privatesession.settle).
            for step, colour, name in ((("Erzeugen", "Golf", "50", "6"), RED, "red"),
                                       (("Tanken", "4"), YELLOW, "yellow"),
                                       (("Tanken", "46"), face, "the button face")):
                driver.command(*step)
                picture = photograph(window)
                shown = painted(picture, TANK_LABEL, scale)
                check(shown == colour, f"after {' / '.join(step)} the fill level's label is "
                                       f"painted {name} ({colour.hex()}): {shown.hex()}")
            check(face not in (RED, YELLOW),
                  f"the label's colour before a car exists is no warning: {face.hex()}")

        with open(args.output, "wb") as file:
            file.write(picture.png())
        print(f"screenshot {args.output}")

        closing_ends(conn, window, program)
    finish()
    return 0


if __name__ == "__main__":
    sys.exit(main())
