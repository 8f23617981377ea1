#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Reads the real Auto window the way a screen reader does: through AT-SPI.

Run inside a private D-Bus session:  dbus-run-session -- /usr/bin/python3 atspi.py PROGRAM
Starts a private Xvfb and the accessibility bus, starts the program with Qt's AT-SPI bridge
forced on, and works the window through its real dialogs (xdotool clicks and keys). After each
command the whole accessibility tree of the window is read and compared with what a screen reader
user must hear: every control's role, name and description, the fields' text, the fill level's
value and which controls are showing.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from realwindow import close_window, start_xvfb, wait_for, windows_named  # noqa: E402

from Xlib import display as xdisplay  # noqa: E402

# Button positions in the window, from the form's layout.
BUTTONS = {"Erzeugen": (64, 196), "Fahren": (64, 236), "Tanken": (64, 276)}
PICTURE = "Ein rotes Auto in Seitenansicht"
NOTICE = "Inspektion    fällig !!!"


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def children(node):
    return [child for child in node if child is not None]


def find_application(pyatspi):
    for application in children(pyatspi.Registry.getDesktop(0)):
        if application.name == "Auto":
            return application
    return None


def prompt_dialog(pyatspi, application, prompt):
    """The open input dialog whose label reads `prompt`, if any."""
    for window in children(application):
        if window.getRole() != pyatspi.ROLE_DIALOG:
            continue
        if any(node.getRole() == pyatspi.ROLE_LABEL and node.name == prompt
               for node in children(window)):
            return window
    return None


def read(pyatspi, node):
    """One control as a screen reader gets it."""
    states = node.getState()
    entry = {"role": node.getRoleName(), "name": node.name, "description": node.description,
             "showing": states.contains(pyatspi.STATE_SHOWING)}
    try:
        value = node.queryValue()
        entry["value"] = (value.currentValue, value.minimumValue, value.maximumValue)
    except NotImplementedError:
        pass
    if node.getRole() == pyatspi.ROLE_TEXT:
        text = node.queryText()
        entry["text"] = text.getText(0, text.characterCount)
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            entry["labelled by"] = [relation.getTarget(i).name
                                    for i in range(relation.getNTargets())]
    return entry


def expected_tree(model, km, percent, warning, picture, notice):
    def label(name, description="", showing=True):
        return {"role": "label", "name": name, "description": description, "showing": showing}

    def button(name):
        return {"role": "push button", "name": name, "description": "", "showing": True}

    def field(name, text, caption):
        return {"role": "text", "name": name, "description": "", "showing": True, "text": text,
                "labelled by": [caption]}

    # In the order the form creates its controls.
    return [
        label("Modell:"),
        label("km-Stand:"),
        label("Tank:", warning),
        {"role": "image", "name": "", "description": PICTURE, "showing": picture},
        label(NOTICE, showing=notice),
        button("Erzeugen"),
        field("Modell", model, "Modell:"),
        button("Tanken"),
        button("Fahren"),
        field("km-Stand", km, "km-Stand:"),
        {"role": "slider", "name": "Tankfüllung", "description": "", "showing": True,
         "value": (float(percent), 0.0, 100.0)},
        button("Inspektion"),
    ]


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: dbus-run-session -- atspi.py PROGRAM")
    if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
        raise SystemExit("needs a private session bus: run under dbus-run-session")
    program_path = sys.argv[1]

    xvfb, name = start_xvfb()
    bus = None
    program = None
    failures = 0
    try:
        os.environ["DISPLAY"] = name
        bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        # pyatspi connects to the accessibility bus when it is imported, so only now.
        import pyatspi

        env = dict(os.environ, LANG="de_DE.UTF-8", LC_ALL="de_DE.UTF-8",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        env.pop("QT_QPA_PLATFORM", None)
        env.pop("WAYLAND_DISPLAY", None)
        conn = xdisplay.Display(name)
        program = subprocess.Popen([program_path], env=env)
        window = wait_for(lambda: windows_named(conn, "  Auto"), 20, "the window '  Auto'")[0]
        application = wait_for(lambda: find_application(pyatspi), 20, "'Auto' on AT-SPI")
        frame = wait_for(lambda: [w for w in children(application) if w.name == "  Auto"], 10,
                         "the window on AT-SPI")[0]
        print(f"application {application.name!r}, window {frame.getRoleName()} {frame.name!r}")

        def command(button, *answers):
            x, y = BUTTONS[button]
            xdotool("mousemove", "--window", str(window.id), str(x), str(y), "click", "1")
            for prompt, text in answers:
                dialog = wait_for(lambda: prompt_dialog(pyatspi, application, prompt), 10,
                                  f"the prompt {prompt!r}")
                if text:
                    xdotool("type", "--delay", "20", text)
                xdotool("key", "Return")
                wait_for(lambda: dialog not in children(application), 10,
                         f"the prompt {prompt!r} to close")

        def check(step, expected):
            nonlocal failures
            # The bridge reports changes asynchronously: give it a moment to settle.
            deadline = time.monotonic() + 5
            while True:
                seen = [read(pyatspi, node) for node in children(frame)]
                if seen == expected or time.monotonic() > deadline:
                    break
                time.sleep(0.1)
            print(f"after {step}:")
            for entry in seen:
                print("   ", entry)
            if seen != expected:
                failures += 1
                print(f"FAIL after {step}; expected:")
                for entry in expected:
                    print("   ", entry)

        check("start", expected_tree("", "", 0, "", picture=False, notice=False))
        command("Erzeugen", ("Modellname: ", "Golf"), ("Tankvolumen: ", "100"),
                ("Verbrauch: ", "5"))
        check("Erzeugen", expected_tree("Golf", "0", 0, "Tank fast leer", True, False))
        command("Tanken", ("Menge: ", "8"))
        check("Tanken 8", expected_tree("Golf", "0", 8, "Tank auf Reserve", True, False))
        command("Tanken", ("Menge: ", "92"))
        check("Tanken 92", expected_tree("Golf", "0", 100, "", True, False))
        command("Fahren", ("Entfernung: ", "1100"))
        check("Fahren 1100", expected_tree("Golf", "1100", 45, "", True, True))

        close_window(conn, window)
        status = program.wait(timeout=10)
        print(f"exit status {status}")
        print("every state read as expected" if failures == 0 else f"{failures} states differ")
        return 0 if failures == 0 and status == 0 else 1
    finally:
        if program and program.poll() is None:
            program.kill()
        if bus:
            bus.terminate()
            bus.wait()
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    sys.exit(main())
