#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Works the real Auto binary as a native Wayland client of a private, headless sway.

check:      starts the program, expects its window "  Auto" with the application id of the
            desktop entry, creates a car with the keyboard alone (Return on the focused
            "Erzeugen", then the three prompts), looks at the pixels of the car picture, closes
            the window the way the compositor does (xdg_toplevel.close) and expects exit status 0.
screenshot: the same, then refuels and drives through the dialogs before photographing the
            window with its title bar, for the README.

wlroots compositors refuse to run as root, so as root the compositor, the program and every
client of the compositor (swaymsg, grim, wtype) run as nobody (setpriv, without supplementary
groups or capabilities), with a home and runtime directory of their own that only nobody and root
can enter, removed at the end; no account is made. Otherwise they run as the calling user.
Processes, waits and checks are the harness's (harness.py).
"""
import argparse
import json
import os
import subprocess
import sys

from harness import ProcessGroup, StopSignals, check, fail, finish, log_tail, run, wait_for
from unprivileged import SessionDirectory, as_user, session_ids

APP_ID = "io.github.autoprogramm.Auto"
TITLE = "  Auto"
WINDOW_SIZE = (396, 383)
# The car picture inside the window (Bild in Unit1.ui): x, y, width, height.
PICTURE = (152, 16, 217, 153)
SWAY_CONFIG = f"""\
xwayland disable
output HEADLESS-1 resolution 1024x768 position 0,0
font pango:Liberation Sans 10
default_border normal
default_floating_border normal
focus_follows_mouse no
# A Wayland client cannot place or size its own toplevel; floating keeps the size it asks for.
for_window [app_id="{APP_ID}"] floating enable
"""


class Session:
    """A headless sway and the program, both in process groups of their own."""

    def __init__(self, program):
        self.ids = session_ids()
        self.sway = None
        self.app = None
        self.keyboard = None
        self.swaysock = None
        self.wayland_display = None
        self.directory = SessionDirectory("auto-wayland-", program, self.ids)
        self.dir, self.home, self.runtime = (self.directory.path, self.directory.home,
                                             self.directory.runtime)
        self.program = self.directory.program
        self.sanitizers = self.directory.sanitizer_options()
        self.config = os.path.join(self.dir, "sway.config")
        with open(self.config, "w", encoding="utf-8") as file:
            file.write(SWAY_CONFIG)
        os.chmod(self.config, 0o644)

    def command(self, argv, **variables):
        """argv as the session's user, with an environment of its own and nothing inherited."""
        env = {
            "PATH": "/usr/local/bin:/usr/bin:/bin",
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": self.runtime,
        }
        if self.wayland_display:
            env["WAYLAND_DISPLAY"] = self.wayland_display
        if self.swaysock:
            env["SWAYSOCK"] = self.swaysock
        env.update(variables)
        return as_user(self.ids, ["env", "-i", *[f"{k}={v}" for k, v in env.items()], *argv])

    def run(self, argv, **variables):
        """Output of a short client of the compositor."""
        return run(self.command(argv, **variables), timeout=30)

    def spawn(self, name, argv, log, **variables):
        with open(os.path.join(self.dir, log), "wb") as out:
            return ProcessGroup(name, self.command(argv, **variables), stdin=subprocess.DEVNULL,
                                stdout=out, stderr=subprocess.STDOUT)

    def log(self, name):
        return log_tail(os.path.join(self.dir, name), 4000)

    def start_sway(self):
        self.sway = self.spawn("sway", ["sway", "-c", self.config], "sway.log", WLR_BACKENDS="headless",
                               WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman",
                               LANG="C.UTF-8")

        def sockets():
            names = os.listdir(self.runtime)
            ipc = [n for n in names if n.startswith("sway-ipc.") and n.endswith(".sock")]
            display = [n for n in names if n.startswith("wayland-") and not n.endswith(".lock")]
            return (ipc[0], display[0]) if ipc and display else None

        ipc, self.wayland_display = wait_for(sockets, 20, "sway's sockets", [self.sway])
        self.swaysock = os.path.join(self.runtime, ipc)

        def headless_output():
            outputs = json.loads(self.run(["swaymsg", "-r", "-t", "get_outputs"]))
            return [o for o in outputs if o["name"] == "HEADLESS-1" and o["active"]]

        output = wait_for(headless_output, 20, "the output HEADLESS-1", [self.sway])[0]
        print(f"sway {output['rect']['width']}x{output['rect']['height']} on "
              f"{self.wayland_display}, as "
              f"{f'uid {self.ids[0]}, gid {self.ids[1]}' if self.ids else 'the caller'}")

    def start_keyboard(self):
        """A virtual keyboard that stays for the whole session (wtype, asleep after creating it).
        A headless sway has no keyboard of its own: without this one, the seat would gain a
        keyboard only with each wtype run and lose it as that run ends, and the program would
        bind the keyboard anew each time, after wtype's first keys had already gone by unseen.
        With the seat's keyboard in place before the program starts, the program binds it while
        it starts up, and each later wtype's keymap reaches it ahead of that run's keys."""
        self.keyboard = self.spawn("wtype", ["wtype", "-s", "4000000"], "keyboard.log")

        def keyboard():
            inputs = json.loads(self.run(["swaymsg", "-r", "-t", "get_inputs"]))
            return any(i["type"] == "keyboard" for i in inputs)

        wait_for(keyboard, 20, "sway's seat to have the virtual keyboard",
                 [self.sway, self.keyboard])

    def start_program(self):
        self.app = self.spawn("the program", ["dbus-run-session", "--", self.program],
                              "program.log", QT_QPA_PLATFORM="wayland", LANG="de_DE.UTF-8",
                              LC_ALL="de_DE.UTF-8", **self.sanitizers)

    def alive(self):
        return [self.sway, self.keyboard, self.app]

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

    def type_keys(self, *arguments):
        # A virtual keyboard of its own for this run: its keymap is sent to the program before
        # its first key (see start_keyboard()).
        self.run(["wtype", *arguments])

    def grab(self, x, y, width, height, kind):
        return self.run(["grim", "-t", kind, "-g", f"{x},{y} {width}x{height}", "-"])

    def sway_command(self, text):
        replies = json.loads(self.run(["swaymsg", "-r", text]))
        if not all(reply.get("success") for reply in replies):
            fail(f"swaymsg {text!r}: {replies}")

    def close(self):
        for group in (self.app, self.keyboard):
            if group is not None:
                group.end()

        def exit_sway():
            # Asked to quit, the compositor closes its clients and removes its sockets itself.
            if self.swaysock:
                run(self.command(["swaymsg", "exit"]), timeout=30, check=False)

        if self.sway is not None:
            self.sway.end(exit_sway)
        self.directory.remove()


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


class Driver:
    def __init__(self, session):
        self.session = session
        self.seen = set()
        self.main = None

    def wait_focused(self, what, predicate, timeout=20):
        """The focused toplevel of the program once predicate(it, all toplevels) holds."""

        def ready():
            views = self.session.views()
            if views and views[0]["focused"] and predicate(views[0], views):
                return views[0]
            return None

        view = wait_for(ready, timeout, what, self.session.alive())
        check(view["app_id"] == APP_ID, f"{what}: app_id {view['app_id']!r}, expected {APP_ID!r}")
        return view

    def new_dialog(self, what):
        """The next prompt: a toplevel not seen before, with the keyboard focus."""
        view = self.wait_focused(what, lambda v, _: v["id"] not in self.seen
                                 and v["deco_rect"]["height"] > 0)
        self.seen.add(view["id"])
        frame, inner = view["rect"], view["window_rect"]
        print(f"  {what}: title {view['name']!r}, {inner['width']}x{inner['height']}, centre "
              f"{frame['x'] + inner['x'] + inner['width'] // 2},"
              f"{frame['y'] + inner['y'] + inner['height'] // 2}")
        return view

    def prompt(self, what, title, answer):
        view = self.new_dialog(what)
        # A blank caption must stay blank, not be filled in with the application's name.
        shown = view["name"] or ""
        check(shown == title if title else not shown.strip(),
              f"{what}: title {shown!r}, expected {title!r}")
        self.session.type_keys(answer, "-k", "Return")

    def back_to_main(self, what):
        self.wait_focused(f"the main window focused again after {what}",
                          lambda v, views: v["id"] == self.main["id"] and len(views) == 1)

    def picture_colours(self):
        view = next(v for v in self.session.views() if v["id"] == self.main["id"])
        x = view["rect"]["x"] + view["window_rect"]["x"] + PICTURE[0]
        y = view["rect"]["y"] + view["window_rect"]["y"] + PICTURE[1]
        return len(colours_in(self.session.grab(x, y, PICTURE[2], PICTURE[3], "ppm")))

    def start(self):
        # Mapped first, the window gets its title bar a moment later; its frame is settled then.
        self.main = self.wait_focused("the focused window '  Auto' with its title bar",
                                      lambda v, _: v["name"] == TITLE
                                      and v["deco_rect"]["height"] > 0)
        self.seen.add(self.main["id"])
        size = (self.main["window_rect"]["width"], self.main["window_rect"]["height"])
        rect = self.main["rect"]
        print(f"window {self.main['name']!r} app_id {self.main['app_id']} {size[0]}x{size[1]} "
              f"(sway's frame {rect['width']}x{rect['height']} at {rect['x']},{rect['y']}), "
              f"floating {self.main['type'] == 'floating_con'}")
        check(size == WINDOW_SIZE, f"window size {size}, expected {WINDOW_SIZE}")

    def create_car(self, model, capacity, consumption):
        colours = self.picture_colours()
        check(colours == 1, f"the picture area is empty before a car exists: {colours} colour(s)")
        # "Erzeugen" has the focus at start; Return presses the focused button.
        self.session.type_keys("-k", "Return")
        self.prompt("Return on 'Erzeugen' opening the prompt 'Erzeugung eines neuen Autos'",
                    "Erzeugung eines neuen Autos", model)
        self.prompt("the prompt 'Tankvolumen: '", "", capacity)
        self.prompt("the prompt 'Verbrauch: '", "", consumption)
        self.back_to_main("the car was created")
        colours = self.picture_colours()
        check(colours >= 16, f"the car picture is shown after the car was created: {colours} "
                             "colours")

    def command(self, keys, title, answer):
        """Moves the focus with keys, presses the button with Return and answers its prompt."""
        self.session.type_keys(*keys, "-k", "Return")
        self.prompt(f"the prompt '{title}'", title, answer)
        self.back_to_main(f"'{title}'")

    def photograph(self, path):
        view = next(v for v in self.session.views() if v["id"] == self.main["id"])
        rect, title_bar = view["rect"], view["deco_rect"]["height"]
        png = self.session.grab(rect["x"], rect["y"] - title_bar, rect["width"],
                                rect["height"] + title_bar, "png")
        with open(path, "wb") as file:
            file.write(png)
        print(f"screenshot {path}")

    def close_window(self):
        # sway's "kill" sends xdg_toplevel.close, what a close button in a title bar does.
        self.session.sway_command(f"[con_id={self.main['id']}] kill")
        status = self.session.app.wait(20)
        if status is None:
            fail("the program did not end after its window was closed")
        check(status == 0, f"closing the window ends the program with status {status}"
              + (f":\n{self.session.log('program.log')}" if status else ""))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["check", "screenshot"])
    parser.add_argument("program")
    parser.add_argument("output", help="PNG file for the screenshot")
    args = parser.parse_args()

    with StopSignals():
        session = Session(os.path.abspath(args.program))
        try:
            session.start_sway()
            session.start_keyboard()
            session.start_program()
            driver = Driver(session)
            driver.start()
            driver.create_car("Golf", "50", "6")
            if args.mode == "screenshot":
                # After a car is created the focus is on "Tanken"; Fahren follows it in tab
                # order.
                driver.command([], "Tanken", "50")
                driver.command(["-k", "Tab"], "Fahren", "700")
                driver.command(["-M", "shift", "-k", "Tab", "-m", "shift"], "Tanken", "40")
                driver.command(["-k", "Tab"], "Fahren", "400")  # 1100 km: the inspection is due
            driver.photograph(args.output)
            driver.close_window()
            finish()
            return 0
        except SystemExit:
            for name in ("program.log", "sway.log"):
                print(f"--- {name} (end)\n{session.log(name)}", file=sys.stderr)
            raise
        finally:
            session.close()


if __name__ == "__main__":
    sys.exit(main())
