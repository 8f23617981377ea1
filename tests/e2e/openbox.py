#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Works the real Auto binary under a real X11 window manager (openbox on a private Xvfb), by
keyboard but for one click: openbox's adapter to the user's steps every desktop shares
(desktopsession.work_the_window), and what is openbox's own.

Checks: the outer frame is 396x383 at 189,106 and the client area is what the frame leaves; every
dialog is modal and transient for the main window, above it, centred on the screen and has the
keyboard focus; a car is created by keyboard, typed into the prompt after a click on the window,
and read back; a drive on the empty tank meets the car's message box, a new car the
confirmation; Return presses the focused button of the main window and Space still does; an
error box with a long text stays on the screen; closing the window ends the program with
status 0.

It runs in a private session of its own (privatesession.py): display, D-Bus session, home,
runtime directory and locale, with openbox added; it ends exactly what it started.
"""
import os
import sys
from types import SimpleNamespace

from atspi import Reader
from desktopsession import work_the_window
from harness import check, finish, wait_for
from privatesession import ManagedWindows, PrivateSession, closing_ends, start_openbox

SCREEN = (1024, 768)
OUTER = (189, 106, 396, 383)
# A click on the car picture, which no dialog covers.
BLOCKED_CLICK = (152 + 100, 16 + 70)
TIMEOUT = 30  # seconds for one step, as on the other desktops


def main():
    program = os.path.abspath(sys.argv[1])
    with PrivateSession(f"{SCREEN[0]}x{SCREEN[1]}x24") as session:
        desk = ManagedWindows(session.conn)
        session.env["QT_QPA_PLATFORM"] = "xcb"
        wm = start_openbox(session, TIMEOUT)
        alive = session.servers() + [wm]
        wait_for(lambda: desk.prop(desk.root, "_NET_SUPPORTING_WM_CHECK"), TIMEOUT,
                 "openbox to manage the screen", alive)
        # What was typed is read back from the window as a screen reader reads it.
        app = session.start("Auto", [program],
                            env={**session.env, "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
        alive.append(app)

        main_window = wait_for(lambda: desk.named("  Auto"), TIMEOUT, "the window '  Auto'",
                               alive)
        # The frame arrives after the window is mapped; the window then shrinks into it.
        wait_for(lambda: desk.outer_rect(main_window) == OUTER, TIMEOUT,
                 f"the outer frame to be {OUTER}", alive)
        left, right, top, bottom = desk.extents(main_window)
        check(any((left, right, top, bottom)), f"openbox draws a frame {left, right, top, bottom}")
        client = desk.client_rect(main_window)
        check(client[2:] == (396 - left - right, 383 - top - bottom),
              f"the client area {client[2]}x{client[3]} is what the frame leaves")
        wait_for(lambda: desk.has_focus(main_window), TIMEOUT,
                 "the main window to take the focus", alive)

        def key(*keys):
            session.run(["xdotool", "key", "--clearmodifiers", *keys])

        def type_text(text):
            session.run(["xdotool", "type", "--delay", "5", text])

        def dialog(title, what):
            """The dialog with this caption, transient for the window: checks it."""
            found = wait_for(lambda: desk.named(title, main_window.id), TIMEOUT, what, alive)
            wait_for(lambda: desk.has_focus(found), TIMEOUT,
                     f"{what} to take the keyboard focus", alive)
            check(desk.atom("_NET_WM_STATE_MODAL") in (desk.prop(found, "_NET_WM_STATE") or []),
                  f"{what}: modal, transient for the window")
            stacking = [w.id for w in desk.clients("_NET_CLIENT_LIST_STACKING")]
            check(found.id in stacking and stacking.index(found.id) > stacking.index(
                main_window.id), f"{what}: above the window")
            check(centred(found), f"{what}: centred on the screen")
            return found

        def wait_closed(window, what):
            wait_for(lambda: window.id not in [c.id for c in desk.clients()], TIMEOUT, what, alive)

        def focused(what):
            wait_for(lambda: desk.has_focus(main_window), TIMEOUT, what, alive)

        def click_on_window(prompt):
            # openbox focuses the blocked window it is clicked on; the program hands the focus
            # back to the prompt, or what is typed next is lost.
            x, y = desk.client_rect(main_window)[:2]
            session.run(["xdotool", "mousemove", str(x + BLOCKED_CLICK[0]),
                         str(y + BLOCKED_CLICK[1]), "click", "1"])
            wait_for(lambda: desk.has_focus(prompt), TIMEOUT,
                     "the prompt to have the keyboard focus after the click on the window",
                     alive)

        def centred(window):
            x, y, width, height = desk.outer_rect(window) or desk.client_rect(window)
            dx = abs(x + width / 2 - SCREEN[0] / 2)
            dy = abs(y + height / 2 - SCREEN[1] / 2)
            # Within the frame's extents: the position is given before the frame is known.
            return dx <= 12 and dy <= 24

        # What a user does on every desktop: creating a car, by keyboard but for one click.
        work_the_window(SimpleNamespace(key=key, type=type_text), dialog, wait_closed, focused,
                        click_on_window, Reader(session.env["DBUS_SESSION_BUS_ADDRESS"], alive))

        # The focus is back on "Erzeugen"; past "Inspektion", the odometer's field and "Fahren"
        # it goes back to "Tanken". Return presses the focused button, and so does Space.
        key(*["shift+Tab"] * 4)
        key("Return")
        prompt = dialog("Tanken", "the Tanken prompt after Return")
        type_text("40")
        key("Return")
        wait_closed(prompt, "the Tanken prompt to close")
        focused("the main window to take the focus back")
        key("space")
        prompt = dialog("Tanken", "the Tanken prompt after Space")
        # A text no line can hold: the error box must keep it on the screen, whole.
        type_text("x" * 255)
        key("Return")
        wait_closed(prompt, "the Tanken prompt to close")
        error = dialog("Auto", "the error box")
        x, y, width, height = desk.outer_rect(error) or desk.client_rect(error)
        check(x >= 0 and y >= 0 and x + width <= SCREEN[0] and y + height <= SCREEN[1],
              f"the error box {width}x{height} at {x},{y} stays on the screen")
        key("Return")
        wait_closed(error, "the error box to close")

        closing_ends(session.conn, main_window, app, TIMEOUT)
    finish()
    return 0


if __name__ == "__main__":
    sys.exit(main())
