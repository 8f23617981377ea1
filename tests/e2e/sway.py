#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Works the real Auto binary as a native Wayland client of a private, headless sway, the way
the GNOME and KDE scripts do (desktopsession.work_the_window): this file is sway's adapter.

check:      the window "  Auto" with the application id of the desktop entry, its size, the car
            picture empty before a car exists and drawn after; then the user's steps shared with
            GNOME and KDE (a car created by keyboard alone, typed into the prompt after a click
            on the blocked window, a drive refused in the car's message box, the confirmation
            before a new car), each dialog focused and above the window with its caption; last,
            exit status 0 when sway closes the window (xdg_toplevel.close).
screenshot: the same, then refuels and drives through the dialogs, past the first inspection
            mark, and photographs the window with its title bar, for the README.

sway runs in its own D-Bus session, as nobody when the tests run as root (desktopsession.main);
swaymsg lists the windows and clicks, wtype types, grim takes the pictures.
"""
import json
import os
import shlex
import subprocess
import sys

import desktopsession
from desktopsession import (TIMEOUT, CompositorSession, centred, log_path, show_logs,
                            work_the_window)
from harness import check, fail, finish, run, wait_for

APP_ID = "io.github.autoprogramm.Auto"
TITLE = "  Auto"
WINDOW_SIZE = (396, 383)
SCREEN = (1024, 768)
# The car picture inside the window (Bild in Unit1.ui): x, y, width, height.
PICTURE = (152, 16, 217, 153)
# A click on the picture, which no dialog covers.
BLOCKED_CLICK = (PICTURE[0] + 100, PICTURE[1] + 70)
KEYS = {"Return", "KP_Enter", "Tab", "Escape"}
SWAY_CONFIG = f"""\
xwayland disable
output HEADLESS-1 resolution {SCREEN[0]}x{SCREEN[1]} position 0,0
font pango:Liberation Sans 10
default_border normal
default_floating_border normal
focus_follows_mouse no
# A Wayland client cannot place or size its own toplevel; floating keeps the size it asks for.
for_window [app_id="{APP_ID}"] floating enable
"""


class Sway:
    """sway's IPC (swaymsg), a virtual keyboard (wtype) and screenshots (grim), run with the
    session's variables."""

    def __init__(self, env):
        self.env = env

    def run(self, argv):
        return run(argv, timeout=TIMEOUT, env=self.env)

    def command(self, text):
        replies = json.loads(self.run(["swaymsg", "-r", text]))
        if not all(reply.get("success") for reply in replies):
            fail(f"swaymsg {text!r}: {replies}")

    def views(self):
        """The program's toplevels as sway lists them, focused one first."""
        found = []

        def walk(node):
            if node.get("pid") and node.get("type") in ("con", "floating_con"):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)

        walk(json.loads(self.run(["swaymsg", "-r", "-t", "get_tree"])))
        return sorted(found, key=lambda view: not view["focused"])

    def stacking(self):
        """The floating toplevels' ids from bottom to top, as sway stacks them."""
        order = []

        def walk(node):
            order.extend(child["id"] for child in node.get("floating_nodes", []))
            for child in node.get("nodes", []):
                walk(child)

        walk(json.loads(self.run(["swaymsg", "-r", "-t", "get_tree"])))
        return order

    def key(self, name):
        """A key by its name, "shift+" before it for a shifted one, or a character."""
        if name.startswith("shift+"):
            self.run(["wtype", "-M", "shift", "-k", name[len("shift+"):], "-m", "shift"])
        else:
            self.run(["wtype", "-k", name] if name in KEYS else ["wtype", name])

    def type(self, text):
        self.run(["wtype", text])

    def click(self, x, y):
        # The seat's own pointer: sway takes it as a user's click, focusing what it lands on.
        self.command(f"seat - cursor set {x} {y}")
        self.command("seat - cursor press button1")
        self.command("seat - cursor release button1")

    def grab(self, rect, kind):
        x, y, width, height = rect
        return self.run(["grim", "-t", kind, "-g", f"{x},{y} {width}x{height}", "-"])


def colours_in(ppm):
    """The distinct colours of a binary PPM (P6, 8 bits) as grim writes it."""
    fields = []
    position = 0
    while len(fields) < 4:
        while ppm[position:position + 1].isspace():
            position += 1
        end = position
        while not ppm[end:end + 1].isspace():
            end += 1
        fields.append(ppm[position:end])
        position = end
    if fields[0] != b"P6" or fields[3] != b"255":
        fail(f"unexpected image header {fields}")
    width, height = int(fields[1]), int(fields[2])
    pixels = ppm[position + 1:position + 1 + width * height * 3]
    if len(pixels) != width * height * 3:
        fail("truncated image")
    return {pixels[i:i + 3] for i in range(0, len(pixels), 3)}


def client_rect(view):
    """x, y, width, height of a toplevel's own surface on the screen."""
    frame, inner = view["rect"], view["window_rect"]
    return (frame["x"] + inner["x"], frame["y"] + inner["y"], inner["width"], inner["height"])


def frame_rect(view):
    """The toplevel with sway's title bar above it."""
    frame, bar = view["rect"], view["deco_rect"]["height"]
    return (frame["x"], frame["y"] - bar, frame["width"], frame["height"] + bar)


def session(args):
    """The part that runs as the session's user: sway, the program and the checks."""
    from atspi import Reader

    def command(recording):
        # sway's exec takes its quotes apart: the recording command goes in a file of its own.
        recorder = os.path.join(os.environ["HOME"], "record.sh")
        with open(recorder, "w", encoding="utf-8") as file:
            file.write(shlex.join(recording) + "\n")
        config = os.path.join(os.environ["HOME"], "sway.config")
        with open(config, "w", encoding="utf-8") as file:
            file.write(SWAY_CONFIG + f"exec sh {recorder}\n")
        return ["sway", "-c", config]

    try:
        with CompositorSession("sway", command,
                               ("WAYLAND_DISPLAY", "SWAYSOCK", "DBUS_SESSION_BUS_ADDRESS"),
                               "sway.log", {"WLR_BACKENDS": "headless",
                                            "WLR_LIBINPUT_NO_DEVICES": "1",
                                            "WLR_RENDERER": "pixman"}) as desktop_session:
            sway, desktop = desktop_session.compositor, desktop_session.desktop
            compositor = Sway(desktop_session.env)
            output = next(o for o in json.loads(compositor.run(["swaymsg", "-r", "-t",
                                                                "get_outputs"]))
                          if o["active"])
            print(f"sway {output['rect']['width']}x{output['rect']['height']} on "
                  f"{desktop['WAYLAND_DISPLAY']}")

            # A headless sway has no keyboard of its own: without one that stays, the seat would
            # gain a keyboard only with each wtype run and lose it as that run ends, and the program
            # would bind it anew each time, after wtype's first keys had gone by unseen. With this
            # one in place before the program starts, each later wtype's keymap reaches the program
            # ahead of that run's keys.
            keyboard = desktop_session.start(
                "wtype", ["wtype", "-s", "4000000"], stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=open(log_path("keyboard.log"), "w"))
            wait_for(lambda: any(i["type"] == "keyboard" for i in json.loads(
                compositor.run(["swaymsg", "-r", "-t", "get_inputs"]))), TIMEOUT,
                "sway's seat to have the virtual keyboard", [sway, keyboard])

            app = desktop_session.start_program(args.program, QT_QPA_PLATFORM="wayland",
                                                XDG_CURRENT_DESKTOP="sway")
            alive = [sway, keyboard, app]

            def focused_view(what, predicate):
                """The program's focused toplevel once predicate(it, all of its toplevels) holds."""
                def ready():
                    views = compositor.views()
                    if views and views[0]["focused"] and predicate(views[0], views):
                        return views[0]
                    return None

                view = wait_for(ready, TIMEOUT, what, alive)
                check(view["app_id"] == APP_ID,
                      f"{what}: app_id {view['app_id']!r}, expected {APP_ID!r}")
                return view

            # Mapped first, the window gets its title bar a moment later; its frame is settled then.
            main = focused_view("the focused window '  Auto' with its title bar",
                                lambda v, _: v["name"] == TITLE and v["deco_rect"]["height"] > 0)
            seen = {main["id"]}
            size = tuple(client_rect(main)[2:])
            print(f"window {main['name']!r} {size[0]}x{size[1]}, sway's frame {frame_rect(main)}, "
                  f"floating {main['type'] == 'floating_con'}")
            check(size == WINDOW_SIZE, f"the window's size {size}, expected {WINDOW_SIZE}")

            def picture_colours():
                x, y = client_rect(next(v for v in compositor.views() if v["id"] == main["id"]))[:2]
                return len(colours_in(compositor.grab((x + PICTURE[0], y + PICTURE[1],
                                                       *PICTURE[2:]), "ppm")))

            colours = picture_colours()
            check(colours == 1, f"the picture area is empty before a car exists: {colours} "
                                "colour(s)")

            def dialog(caption, what):
                """The next dialog: a toplevel not seen before, with the keyboard focus."""
                view = focused_view(f"{what}, focused", lambda v, _: v["id"] not in seen
                                    and v["deco_rect"]["height"] > 0)
                seen.add(view["id"])
                # A blank caption stays blank, not filled in with the application's name.
                shown = view["name"] or ""
                check(shown == caption if caption.strip() else not shown.strip(),
                      f"{what}: caption {shown!r}, expected {caption!r}")
                stacking = compositor.stacking()
                above = view["id"] in stacking and (stacking.index(view["id"])
                                                     > stacking.index(main["id"]))
                check(above, f"{what}: floating, above the window")
                x, y, width, height = frame_rect(view)
                on_screen = centred((x, y, width, height), (0, 0, *SCREEN))
                over_window = centred((x, y, width, height), frame_rect(main))
                check(min(max(map(abs, on_screen)), max(map(abs, over_window))) <= 2,
                      f"{what}: {width}x{height} at {x},{y}, centred on the screen (off by "
                      f"{on_screen}) or over the window (off by {over_window})")
                return view

            def closed(view, what):
                wait_for(lambda: all(v["id"] != view["id"] for v in compositor.views()), TIMEOUT,
                         what, alive)

            def focused(what):
                focused_view(what, lambda v, views: v["id"] == main["id"] and len(views) == 1)

            def click_on_window(prompt):
                # sway focuses and raises the blocked window it is clicked on, over the prompt, and
                # the program asks for the prompt's activation (xdg-activation). sway's default
                # (focus_on_window_activation urgent) is to mark the prompt urgent, not to focus it:
                # its user then goes to the urgent window, and what is typed must reach the prompt.
                x, y = client_rect(main)[:2]
                compositor.click(x + BLOCKED_CLICK[0], y + BLOCKED_CLICK[1])

                def answered():
                    view = next((v for v in compositor.views() if v["id"] == prompt["id"]), None)
                    return view if view and (view["focused"] or view["urgent"]) else None

                view = wait_for(answered, TIMEOUT, "the prompt focused or marked urgent after the "
                                "click on the window", alive)
                if not view["focused"]:
                    print("sway marked the prompt urgent after the click on the window")
                    compositor.command("[urgent=latest] focus")
                focused_view("the prompt to be focused again after the click on the window",
                             lambda v, _: v["id"] == prompt["id"])

            reader = Reader(desktop["DBUS_SESSION_BUS_ADDRESS"], alive)
            work_the_window(compositor, dialog, closed, focused, click_on_window, reader)
            colours = picture_colours()
            check(colours >= 16, f"the car picture is shown after the car was created: {colours} "
                                 "colours")

            if args.mode == "screenshot":
                # The focus is on "Erzeugen" again: past "Inspektion", the odometer's field and
                # "Fahren" back to "Tanken", then "Fahren" follows "Tanken" in tab order.
                for keys, caption, answer in ((["shift+Tab"] * 4, "Tanken", "50"),
                                              (["Tab"], "Fahren", "700"),
                                              (["shift+Tab"], "Tanken", "40"),
                                              (["Tab"], "Fahren", "400")):  # the inspection is due
                    for key in keys:
                        compositor.key(key)
                    compositor.key("Return")
                    prompt = dialog(caption, f"the prompt '{caption}' for {answer}")
                    compositor.type(answer)
                    compositor.key("Return")
                    closed(prompt, f"the prompt for {answer} to close")
                    focused(f"the window to be focused again after {answer}")
                view = next(v for v in compositor.views() if v["id"] == main["id"])
                with open(os.path.join(args.session, "out", "screenshot.png"), "wb") as file:
                    file.write(compositor.grab(frame_rect(view), "png"))

            # sway's "kill" sends xdg_toplevel.close, what a close button in a title bar does.
            compositor.command(f"[con_id={main['id']}] kill")
            status = app.wait(TIMEOUT)
            check(status == 0, f"closing the window through sway ends the program with status "
                               f"{status}")
            finish()
            return 0
    except SystemExit:
        show_logs("program.log", "sway.log")
        raise


if __name__ == "__main__":
    sys.exit(desktopsession.main("sway.py", session))
