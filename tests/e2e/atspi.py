#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Reads the real Auto window the way a screen reader does: through AT-SPI.

    /usr/bin/python3 atspi.py PROGRAM

Starts a private session (privatesession.py: its own Xvfb, D-Bus session bus with the
accessibility bus it starts, home and runtime directory), starts the program with Qt's AT-SPI
bridge forced on, and works the window through its real dialogs (xdotool clicks and keys). After
each command the whole accessibility tree of the window is read and compared with what a screen
reader user must hear: every control's role, name and description, the fields' text, the fill
level's value and which controls are showing.
"""
import functools
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import check, finish, read_until, wait_for  # noqa: E402
from privatesession import (Driver, PrivateSession, announcements_are_events,  # noqa: E402
                            closing_ends, windows_named)

PICTURE = "Ein rotes Auto in Seitenansicht"
NOTICE = "Inspektion    fällig !!!"


def children(node):
    return [child for child in node if child is not None]


def find_application(pyatspi):
    for application in children(pyatspi.Registry.getDesktop(0)):
        if application.name == "Auto":
            return application
    return None


def read_fields(pyatspi, frame):
    """The two fields' texts and the fill level, as AT-SPI reports them."""
    seen = {}
    for node in children(frame):
        role = node.getRole()
        if role == pyatspi.ROLE_TEXT and node.name in ("Modell", "km-Stand"):
            text = node.queryText()
            seen[node.name] = text.getText(0, text.characterCount)
        elif node.name == "Tankfüllung":
            seen["Tankfüllung"] = node.queryValue().currentValue
    return seen


def message_text(pyatspi, application, frame):
    """The text of the open message box: its non-empty labels, or None while there is none."""
    for window in children(application):
        if window.name == frame.name or window.getRole() not in (pyatspi.ROLE_ALERT,
                                                                   pyatspi.ROLE_DIALOG):
            continue
        labels = [node.name for node in children(window)
                  if node.getRole() == pyatspi.ROLE_LABEL and node.name]
        if labels:
            return "\n".join(labels)
    return None


class Reader:
    """The program's window as a screen reader reads it, on the accessibility bus of the session
    bus at address: what the user sees in the fields, read back after typing them. The program
    must run with its accessibility bridge on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1)."""

    def __init__(self, address, alive, timeout=60):
        # pyatspi connects to the accessibility bus when it is imported: the one this bus names.
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        import pyatspi

        self.pyatspi = pyatspi
        application = wait_for(lambda: find_application(pyatspi), timeout, "'Auto' on AT-SPI",
                               alive)
        self.application = application
        self.frame = wait_for(lambda: [w for w in children(application) if w.name == "  Auto"],
                              timeout, "the window on AT-SPI", alive)[0]
        self.alive = alive
        self.timeout = timeout

    def fields(self, expected, what):
        """The fields once they read as expected ({name: value}), or as they are at the
        deadline: the bridge reports the program's changes asynchronously."""
        return read_until(lambda: read_fields(self.pyatspi, self.frame),
                          lambda seen: all(seen.get(k) == v for k, v in expected.items()),
                          self.timeout, what, self.alive)

    def message(self, what):
        return wait_for(lambda: message_text(self.pyatspi, self.application, self.frame),
                        self.timeout, what, self.alive)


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
    # The role by pyatspi's own table of names: AT-SPI 2.56's libatspi calls "button" the role
    # that 2.46's called "push button".
    entry = {"role": pyatspi.role.ROLE_NAMES[node.getRole()], "name": node.name,
             "description": node.description,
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


def expected_tree(model, km, percent, warning, picture, notice, announced=None,
                  notification=True):
    def label(name, description="", showing=True):
        return {"role": "label", "name": name, "description": description, "showing": showing}

    def button(name):
        return {"role": "push button", "name": name, "description": "", "showing": True}

    def field(name, text, caption):
        return {"role": "text", "name": name, "description": "", "showing": True, "text": text,
                "labelled by": [caption]}

    tank = "Tank:" if announced is None else f"Tank: {percent} Prozent"
    if announced is not None and warning:
        tank += f", {warning}"
    # In the order the form creates its controls; the notification that speaks what a command
    # changed (where Qt has no announcement events) comes with the first command.
    return [
        label("Modell:"),
        label("km-Stand:"),
        label(tank, warning),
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
    ] + ([] if announced is None or not notification else [
        {"role": "notification", "name": announced, "description": "", "showing": True}])


def focused_entry(pyatspi, node, depth=3):
    """Whether the text field in node (a dialog) has the keyboard focus."""
    for child in children(node):
        if child.getRole() == pyatspi.ROLE_TEXT and \
                child.getState().contains(pyatspi.STATE_FOCUSED):
            return True
        if depth > 1 and focused_entry(pyatspi, child, depth - 1):
            return True
    return False


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: atspi.py PROGRAM")
    program_path = os.path.abspath(sys.argv[1])
    tree = functools.partial(expected_tree,
                             notification=not announcements_are_events(program_path))

    with PrivateSession() as session:
        # pyatspi connects to the accessibility bus when it is imported: the one its session bus
        # names (org.a11y.Bus, which that bus starts on demand, so it ends with it). Before that,
        # this process takes the private session's environment and nothing of the caller's,
        # e.g. no AT_SPI_BUS_ADDRESS of a desktop's accessibility bus.
        os.environ.clear()
        os.environ.update(session.env)
        import pyatspi

        env = dict(session.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        program = session.start("the program", [program_path], env=env)
        alive = [program, *session.servers()]
        conn = session.conn
        window = wait_for(lambda: windows_named(conn, "  Auto"), 60, "the window '  Auto'",
                          alive)[0]
        application = wait_for(lambda: find_application(pyatspi), 60, "'Auto' on AT-SPI", alive)
        frame = wait_for(lambda: [w for w in children(application) if w.name == "  Auto"], 30,
                         "the window on AT-SPI", alive)[0]
        print(f"application {application.name!r}, window {frame.getRoleName()} {frame.name!r}")
        driver = Driver(session, window, program)

        def command(button, *answers):
            def focused(_, index):
                # The X focus is on the new dialog; a screen reader also hears it: the prompt
                # with its label, and its line edit focused.
                prompt = answers[index][0]
                dialog = wait_for(lambda: prompt_dialog(pyatspi, application, prompt), 30,
                                  f"the prompt {prompt!r}", alive)
                wait_for(lambda: focused_entry(pyatspi, dialog), 30,
                         f"the focus in the prompt {prompt!r}", alive)

            driver.command(button, *(text for _, text in answers), focused=focused)

        def tree_reads(step, expected):
            # The program has handled the step (the command settled); the bridge reports its
            # changes to the accessibility bus asynchronously, so read until they are there.
            seen = read_until(lambda: [read(pyatspi, node) for node in children(frame)],
                              lambda seen: seen == expected, 30, f"the tree after {step}", alive)
            print(f"after {step}:")
            for entry in seen:
                print("   ", entry)
            if not check(seen == expected, f"the tree after {step}"):
                print("expected:")
                for entry in expected:
                    print("   ", entry)

        tree_reads("start", tree("", "", 0, "", picture=False, notice=False))
        command("Erzeugen", ("Modellname: ", "Golf"), ("Tankvolumen: ", "100"),
                ("Verbrauch: ", "5"))
        tree_reads("Erzeugen", tree("Golf", "0", 0, "Tank fast leer", True, False,
                                        "Modell: Golf. km-Stand: 0. Tank: 0 Prozent, "
                                        "Tank fast leer."))
        command("Tanken", ("Menge: ", "8"))
        tree_reads("Tanken 8", tree("Golf", "0", 8, "Tank auf Reserve", True, False,
                                        "Tank: 8 Prozent, Tank auf Reserve."))
        command("Tanken", ("Menge: ", "92"))
        tree_reads("Tanken 92", tree("Golf", "0", 100, "", True, False, "Tank: 100 Prozent."))
        command("Fahren", ("Entfernung: ", "1100"))
        tree_reads("Fahren 1100", tree("Golf", "1100", 45, "", True, True,
                                           "km-Stand: 1100. Tank: 45 Prozent. Inspektion fällig!"))

        closing_ends(conn, window, program)
        finish()
        return 0


if __name__ == "__main__":
    sys.exit(main())
