#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Works the real Auto binary under a real X11 window manager (openbox on a private Xvfb), with the
keyboard only, the way a user without a mouse does.

Checks: the outer frame is 396x383 at 189,106 and the client area is what the frame leaves; the
prompts are transient for the main window, centred on the screen and have the keyboard focus; the
two number prompts of "Erzeugen" carry a blank caption; Return presses the focused button of the
main window and Space still does; an error box with a long text stays on the screen; closing the
window ends the program with status 0.

It runs in a private session of its own (privatesession.py): display, D-Bus session, home,
runtime directory and locale, with openbox added; it ends exactly what it started.
"""
import os
import subprocess
import sys

from harness import check, finish, wait_for
from privatesession import ManagedWindows, PrivateSession, closing_ends

SCREEN = (1024, 768)
OUTER = (189, 106, 396, 383)
TIMEOUT = 20


def main():
    program = os.path.abspath(sys.argv[1])
    with PrivateSession(f"{SCREEN[0]}x{SCREEN[1]}x24") as session:
        desk = ManagedWindows(session.conn)
        session.env["QT_QPA_PLATFORM"] = "xcb"
        wm = session.start("openbox", ["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        alive = session.servers() + [wm]
        wait_for(lambda: desk.prop(desk.root, "_NET_SUPPORTING_WM_CHECK"), TIMEOUT,
                 "openbox to manage the screen", alive)
        app = session.start("Auto", [program])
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
            found = wait_for(lambda: desk.named(title, main_window.id), TIMEOUT, what, alive)
            wait_for(lambda: desk.has_focus(found), TIMEOUT,
                     f"{what} to take the keyboard focus", alive)
            return found

        def wait_closed(window, what):
            wait_for(lambda: window.id not in [c.id for c in desk.clients()], TIMEOUT, what, alive)

        def centred(window):
            x, y, width, height = desk.outer_rect(window) or desk.client_rect(window)
            dx = abs(x + width / 2 - SCREEN[0] / 2)
            dy = abs(y + height / 2 - SCREEN[1] / 2)
            # Within the frame's extents: the position is given before the frame is known.
            return dx <= 12 and dy <= 24

        # Return on "Erzeugen", which has the focus at start.
        key("Return")
        prompt = dialog("Erzeugung eines neuen Autos", "the prompt for the model name")
        check(centred(prompt), "the prompt is centred on the screen and transient for the window")
        type_text("Golf")
        key("Return")
        wait_closed(prompt, "the model prompt to close")
        for label, answer, enter in (("Tankvolumen", "50", "Return"),
                                     ("Verbrauch", "6", "KP_Enter")):
            prompt = dialog(" ", f"the prompt for {label} with a blank caption")
            check(desk.title(prompt).strip() == "", f"the {label} prompt's caption is blank")
            type_text(answer)
            key(enter)
            wait_closed(prompt, f"the {label} prompt to close")

        # The focus moved to "Tanken": Return opens its prompt, and so does Space.
        wait_for(lambda: desk.has_focus(main_window), TIMEOUT,
                 "the main window to take the focus back", alive)
        key("Return")
        prompt = dialog("Tanken", "the Tanken prompt after Return")
        type_text("40")
        key("Return")
        wait_closed(prompt, "the Tanken prompt to close")
        wait_for(lambda: desk.has_focus(main_window), TIMEOUT,
                 "the main window to take the focus back", alive)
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
        check(centred(error), "the error box is centred on the screen")
        key("Return")
        wait_closed(error, "the error box to close")

        closing_ends(session.conn, main_window, app, TIMEOUT)
    finish()
    return 0


if __name__ == "__main__":
    sys.exit(main())
