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
"""
import argparse
import ctypes
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from unprivileged import as_user, sanitizer_options, session_ids

APP_ID = "io.github.autoprogramm.Auto"
TITLE = "  Auto"
PR_SET_CHILD_SUBREAPER = 36  # linux/prctl.h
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


class Failure(Exception):
    pass


def wait_for(predicate, timeout, what, alive=None):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if alive is not None:
            alive()
        result = predicate()
        if result:
            return result
        time.sleep(0.05)
    raise Failure(f"timed out after {timeout} s waiting for {what}")


def end_group(process, ask=None, grace=5):
    """Ends the process group this test started (its leader is process), and nothing else:
    first by ask() if given, then by signals."""
    if process is None:
        return

    def group_gone():
        # Reaps the leader, then the members it left to this process (see main()); a zombie
        # still counts as a member of its group.
        if process.poll() is not None:
            try:
                while os.waitpid(-process.pid, os.WNOHANG)[0]:
                    pass
            except ChildProcessError:
                pass
        try:
            os.killpg(process.pid, 0)
        except ProcessLookupError:
            return True
        return False

    for sig in (None, signal.SIGTERM, signal.SIGKILL):
        if group_gone():
            return
        if sig is not None:
            os.killpg(process.pid, sig)
        elif ask is not None:
            ask()
        else:
            continue
        try:
            wait_for(group_gone, grace, "the end of a process group")
            return
        except Failure:
            continue


class Session:
    """A headless sway and the program, both in process groups of their own."""

    def __init__(self, program):
        self.ids = session_ids()
        # As root, the directory must be reachable for the session's user, so not under a
        # private TMPDIR of the caller.
        self.dir = tempfile.mkdtemp(prefix="auto-wayland-", dir="/tmp" if self.ids else None)
        os.chmod(self.dir, 0o755)
        self.runtime = self._private_dir("run")
        self.home = self._private_dir("home")
        self.config = os.path.join(self.dir, "sway.config")
        with open(self.config, "w", encoding="utf-8") as file:
            file.write(SWAY_CONFIG)
        os.chmod(self.config, 0o644)
        # The build tree may lie where the session's user cannot enter (/root); the program needs
        # no file beside itself, its resources are compiled in.
        self.program = os.path.join(self.dir, os.path.basename(program))
        shutil.copy(program, self.program)
        os.chmod(self.program, 0o755)
        self.sanitizers = self._sanitizer_options()
        self.sway = None
        self.app = None
        self.swaysock = None
        self.wayland_display = None

    def _sanitizer_options(self):
        return sanitizer_options(self.dir)

    def _private_dir(self, name):
        path = os.path.join(self.dir, name)
        os.mkdir(path, 0o700)
        if self.ids:
            os.chown(path, *self.ids)
        return path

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
        """Output of a short client; its process group is ended if the test stops meanwhile."""
        process = subprocess.Popen(self.command(argv, **variables), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   start_new_session=True)
        try:
            out, err = process.communicate(timeout=30)
        except BaseException:
            end_group(process)
            raise
        if process.returncode != 0:
            raise subprocess.CalledProcessError(process.returncode, argv, out, err)
        return out

    def spawn(self, argv, log, **variables):
        with open(os.path.join(self.dir, log), "wb") as out:
            return subprocess.Popen(self.command(argv, **variables), stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=subprocess.STDOUT, start_new_session=True)

    def log(self, name):
        try:
            with open(os.path.join(self.dir, name), encoding="utf-8", errors="replace") as file:
                return file.read()[-4000:]
        except OSError:
            return ""

    def start_sway(self):
        self.sway = self.spawn(["sway", "-c", self.config], "sway.log", WLR_BACKENDS="headless",
                               WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman",
                               LANG="C.UTF-8")

        def sockets():
            names = os.listdir(self.runtime)
            ipc = [n for n in names if n.startswith("sway-ipc.") and n.endswith(".sock")]
            display = [n for n in names if n.startswith("wayland-") and not n.endswith(".lock")]
            return (ipc[0], display[0]) if ipc and display else None

        ipc, self.wayland_display = wait_for(sockets, 20, "sway's sockets", self.sway_alive)
        self.swaysock = os.path.join(self.runtime, ipc)

        def headless_output():
            try:
                outputs = json.loads(self.run(["swaymsg", "-r", "-t", "get_outputs"]))
            except subprocess.CalledProcessError:
                return None
            return [o for o in outputs if o["name"] == "HEADLESS-1" and o["active"]]

        output = wait_for(headless_output, 20, "the output HEADLESS-1", self.sway_alive)[0]
        print(f"sway {output['rect']['width']}x{output['rect']['height']} on "
              f"{self.wayland_display}, as "
              f"{f'uid {self.ids[0]}, gid {self.ids[1]}' if self.ids else 'the caller'}")

    def sway_alive(self):
        if self.sway.poll() is not None:
            raise Failure(f"sway ended with status {self.sway.returncode}:\n"
                          + self.log("sway.log"))

    def start_program(self):
        self.app = self.spawn(["dbus-run-session", "--", self.program], "program.log",
                              QT_QPA_PLATFORM="wayland", LANG="de_DE.UTF-8",
                              LC_ALL="de_DE.UTF-8", **self.sanitizers)

    def alive(self):
        self.sway_alive()
        if self.app.poll() is not None:
            raise Failure(f"the program ended with status {self.app.returncode}:\n"
                          + self.log("program.log"))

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
        # Every call of wtype brings a new virtual keyboard; the client needs its keymap before
        # the first key arrives, hence the pause before anything is typed.
        self.run(["wtype", "-s", "400", *arguments])

    def grab(self, x, y, width, height, kind):
        return self.run(["grim", "-t", kind, "-g", f"{x},{y} {width}x{height}", "-"])

    def sway_command(self, text):
        replies = json.loads(self.run(["swaymsg", "-r", text]))
        if not all(reply.get("success") for reply in replies):
            raise Failure(f"swaymsg {text!r}: {replies}")

    def close(self):
        end_group(self.app)

        def exit_sway():
            # Asked to quit, the compositor closes its clients and removes its sockets itself.
            try:
                self.run(["swaymsg", "exit"])
            except (subprocess.CalledProcessError, subprocess.TimeoutExpired):
                pass

        end_group(self.sway, exit_sway if self.swaysock else None)
        shutil.rmtree(self.dir, ignore_errors=True)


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
        raise Failure(f"unexpected image header {fields}")
    width, height = int(fields[1]), int(fields[2])
    pixels = ppm[position + 1:position + 1 + width * height * 3]
    if len(pixels) != width * height * 3:
        raise Failure("truncated image")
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

        view = wait_for(ready, timeout, what, self.session.alive)
        if view["app_id"] != APP_ID:
            raise Failure(f"{what}: app_id {view['app_id']!r}, expected {APP_ID!r}")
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
        if (shown != title) if title else shown.strip():
            raise Failure(f"{what}: title {shown!r}, expected {title!r}")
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
        if size != WINDOW_SIZE:
            raise Failure(f"window size {size}, expected {WINDOW_SIZE}")

    def create_car(self, model, capacity, consumption):
        colours = self.picture_colours()
        print(f"picture area before a car exists: {colours} colour(s)")
        if colours != 1:
            raise Failure("the picture area is not empty before a car exists")
        # "Erzeugen" has the focus at start; Return presses the focused button.
        self.session.type_keys("-k", "Return")
        self.prompt("Return on 'Erzeugen' opening the prompt 'Erzeugung eines neuen Autos'",
                    "Erzeugung eines neuen Autos", model)
        self.prompt("the prompt 'Tankvolumen: '", "", capacity)
        self.prompt("the prompt 'Verbrauch: '", "", consumption)
        self.back_to_main("the car was created")
        colours = self.picture_colours()
        print(f"picture area with a car: {colours} colours")
        if colours < 16:
            raise Failure("the car picture is not shown after the car was created")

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
        try:
            status = self.session.app.wait(timeout=20)
        except subprocess.TimeoutExpired as error:
            raise Failure("the program did not end after its window was closed") from error
        print(f"exit status {status}")
        if status != 0:
            raise Failure(f"exit status {status}:\n{self.session.log('program.log')}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["check", "screenshot"])
    parser.add_argument("program")
    parser.add_argument("output", help="PNG file for the screenshot")
    args = parser.parse_args()

    def stop(signum, _frame):
        raise SystemExit(f"stopped by signal {signum}")

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    # Processes whose parent ends before them (the bus after dbus-run-session) become children of this process instead of init, so that they are
    # reaped as soon as they end and the end of their group can be seen at once.
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    session = Session(os.path.abspath(args.program))
    try:
        session.start_sway()
        session.start_program()
        driver = Driver(session)
        driver.start()
        driver.create_car("Golf", "50", "6")
        if args.mode == "screenshot":
            # After a car is created the focus is on "Tanken"; Fahren follows it in tab order.
            driver.command([], "Tanken", "50")
            driver.command(["-k", "Tab"], "Fahren", "700")
            driver.command(["-M", "shift", "-k", "Tab", "-m", "shift"], "Tanken", "40")
            driver.command(["-k", "Tab"], "Fahren", "400")  # 1100 km: the inspection is due
        driver.photograph(args.output)
        driver.close_window()
        return 0
    except (Failure, subprocess.CalledProcessError, subprocess.TimeoutExpired) as error:
        detail = getattr(error, "stderr", None)
        print(f"FAILED: {error}" + (f"\n{detail.decode(errors='replace')}" if detail else ""),
              file=sys.stderr)
        return 1
    finally:
        session.close()


if __name__ == "__main__":
    sys.exit(main())
