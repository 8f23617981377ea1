# SPDX-License-Identifier: MIT
"""What the sway, GNOME and KDE end-to-end scripts share: the compositor's session
(CompositorSession), what a user does in each, and the logs shown on a failure. Checks and
waits are the harness's.
"""
import argparse
import os
import subprocess
import sys

from harness import Session, check, log_tail, wait_for

SCREEN = (1920, 1080)
TIMEOUT = 30


def recording_command(path):
    """A command for the compositor to start as its session's first program: it writes the
    variables the compositor gives its programs to path and waits as long as that file is
    there. mutter and KWin end with their first program; and a compositor may start it outside
    its own process group (sway does), where ending the compositor's group does not reach it: it
    ends when the session removes the file."""
    return ["sh", "-c", f'env > "{path}.new" && mv "{path}.new" "{path}" && '
                        f'while [ -e "{path}" ]; do sleep 1; done']


def recorded(path):
    with open(path, encoding="utf-8") as file:
        return dict(line.rstrip("\n").split("=", 1) for line in file if "=" in line)


def log_path(name):
    return os.path.join(os.environ["HOME"], name)


def show_logs(*names):
    for name in names:
        print(f"--- {name} (end)\n{log_tail(log_path(name))}", file=sys.stderr)


def program_environment(desktop, **variables):
    """The program's environment in a desktop session: the session user's basics, the
    compositor's variables (desktop), German regional settings and the desktop's own names."""
    return {**os.environ, **desktop, "LANG": "de_DE.UTF-8", "LC_ALL": "de_DE.UTF-8",
            "XDG_SESSION_TYPE": "wayland", **variables,
            # What was typed is read back from the window as a screen reader reads it.
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}


class CompositorSession(Session):
    """A Wayland compositor in a D-Bus session of its own, as the harness's sessions are used.
    It runs as the session's user, which main() sees to: compositors refuse root.

    command(recording) is the compositor's command line; it must start recording (an argv) as
    the session's first program, which writes down the variables the compositor gives its
    programs. names are those of them the desktop's programs get (desktop); env is what the
    session's own tools get (its user's basics and the desktop's variables). The compositor's
    output goes to the log file log in the session's home, shown by show_logs on a failure."""

    def __init__(self, name, command, names, log, compositor_env=None, ask=None):
        super().__init__()
        self.name = name
        self.command = command
        self.names = names
        self.log = log
        self.compositor_env = compositor_env or {}
        self.ask = ask
        self.record = os.path.join(os.environ["XDG_RUNTIME_DIR"], "session.env")

    def _start(self):
        record = self.record
        self.compositor = self.start(
            self.name, ["dbus-run-session", "--", *self.command(recording_command(record))],
            ask=self.ask, env={**os.environ, "LANG": "C.UTF-8", **self.compositor_env},
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=open(log_path(self.log), "w"))
        wait_for(lambda: os.path.exists(record), TIMEOUT, f"{self.name}'s session",
                 [self.compositor])
        self.variables = recorded(record)
        self.desktop = {name: self.variables[name] for name in self.names}
        self.env = {**os.environ, **self.desktop}

    def servers(self):
        """The compositor, and with it the bus it runs in."""
        return [self.compositor]

    def close(self):
        super().close()
        # The recording command ends once its file is gone (recording_command).
        try:
            os.remove(self.record)
        except FileNotFoundError:
            pass

    def start_program(self, program, log="program.log", **variables):
        """The program as the desktop starts it (program_environment(desktop, **variables)),
        its output in the log file log."""
        return self.start("Auto", [program], env=program_environment(self.desktop, **variables),
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=open(log_path(log), "w"))


def centred(rect, within):
    """How far the centre of rect (x, y, width, height) is from the centre of within."""
    x, y, width, height = rect
    wx, wy, wwidth, wheight = within
    return x + width / 2 - (wx + wwidth / 2), y + height / 2 - (wy + wheight / 2)


def work_the_window(user, dialog, closed, focused, click_on_window, reader):
    """What a user does on either desktop, by keyboard but for one click: creates a car
    (Return on the focused "Erzeugen", the three prompts), clicking the blocked window while the
    first prompt is open, and drives on the empty tank into the car's message box.
    user types (key, type); dialog(caption, what) waits for a dialog and checks it;
    closed(dialog, what) waits for it to close; focused(what) for the window to be active;
    click_on_window(prompt) clicks the window and waits for the prompt to be active again;
    reader (atspi.Reader) reads the window's fields and the message back. Last, the confirmation
    for a new car, answered with Escape."""
    user.key("Return")
    prompt = dialog("Erzeugung eines neuen Autos", "the prompt for the model")
    click_on_window(prompt)
    user.type("Golf")
    user.key("Return")
    closed(prompt, "the model prompt to close")
    for label, answer, enter in (("Tankvolumen", "50", "Return"),
                                 ("Verbrauch", "6", "KP_Enter")):
        prompt = dialog(" ", f"the {label} prompt, blank caption")
        user.type(answer)
        user.key(enter)
        closed(prompt, f"the {label} prompt to close")
    focused("the window to be active again after the car was created")
    created = {"Modell": "Golf", "km-Stand": "0", "Tankfüllung": 0.0}
    fields = reader.fields(created, "the new car's fields")
    check(fields == created, f"a car created by keyboard alone, typed after a click on the "
                             f"window into the prompt, reads {fields}")

    # After a car is created the focus is on "Tanken"; Tab moves it to "Fahren". A drive on the
    # empty tank is refused with the car's message box, captioned "Auto".
    user.key("Tab")
    user.key("Return")
    prompt = dialog("Fahren", "the prompt 'Fahren'")
    user.type("10")
    user.key("Return")
    closed(prompt, "the Fahren prompt to close")
    box = dialog("Auto", "the car's message box")
    text = reader.message("the message's text")
    check(text == "Der Tank ist leer!", f"the car on its empty tank says {text!r}")
    user.key("Return")
    closed(box, "the message box to close")
    focused("the window to be active again after the message")

    # From "Fahren" on, past the odometer's field and "Inspektion", the focus comes round to
    # "Erzeugen": replacing the car asks for confirmation first.
    for _ in range(3):
        user.key("Tab")
    user.key("Return")
    question = dialog("Bestätigung", "the confirmation")
    user.key("Escape")
    closed(question, "the confirmation to close")
    focused("the window to be active again after the confirmation")


def main(script, session):
    """The command line of a desktop script: PROGRAM check|screenshot [OUTPUT]. Run by the
    caller, it starts the session part (session(args), with --session DIR) as the session's
    user and takes the screenshot home."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--session", help=argparse.SUPPRESS)
    parser.add_argument("program")
    parser.add_argument("mode", choices=["check", "screenshot"])
    parser.add_argument("output", nargs="?", help="PNG file for the screenshot")
    args = parser.parse_args()
    if args.session:
        return session(args)

    from harness import StopSignals
    from unprivileged import run_session

    # Stopped from outside, the session is still ended and its directory removed.
    with StopSignals():
        status, outputs = run_session(script, os.path.abspath(args.program), [args.mode],
                                      f"auto-{script.split('.')[0]}-", timeout=240)
    # A screenshot is kept even when a check failed: it shows what went wrong.
    if args.mode == "screenshot" and "screenshot.png" in outputs:
        with open(args.output, "wb") as file:
            file.write(outputs["screenshot.png"])
        print(f"screenshot {args.output}")
    return status
