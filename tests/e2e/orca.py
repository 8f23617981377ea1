#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""What the real screen reader speaks while a blind user works the real Auto binary by keyboard.

    /usr/bin/python3 orca.py PROGRAM

Runs Orca (the screen reader of Debian's desktops) headless in a private session
(privatesession.py: its own Xvfb, D-Bus session bus with the accessibility bus it starts, home,
runtime directory, German regional settings), with a fresh settings folder, speaking through a
speech-dispatcher of its own with eSpeak NG into ALSA's "null" device (no sound card needed).
Orca writes every utterance to its debug log as a "SPEECH OUTPUT" line; the script types a
scenario with xdotool and waits, after each key, for what must be spoken.

Checked: every command's change is spoken unasked (fill level with the red or yellow warning,
odometer, the inspection notice appearing and disappearing), after the focus is announced back on
the button; the prompts are read with their label, an error box, a message box of the car and
the confirmation as they open; Orca's flat review of the window reads the picture, the inspection
notice and the fill level in words, also when Orca had looked at the window while both were
hidden.

Orca refuses to start while another Orca of the same user runs (it never replaces one here:
"orca --replace" would end every Orca of the user); the script then fails with that reason.
"""
import os
import re
import shutil
import subprocess
import sys

from Xlib import X  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import fail, finish, read_until, wait_for  # noqa: E402
from privatesession import (PrivateSession, announcements_are_events,  # noqa: E402
                            closing_ends, managed_window, start_openbox)

TIMEOUT = 30  # seconds for one utterance to come
PROMPT_WAIT = 5  # seconds for a prompt to be read as it opens

# Orca's debug file is opened block-buffered, so its last lines would stay in Orca's buffer while
# the script waits for them; this launcher makes Orca open it line-buffered, then runs Orca.
LAUNCHER = """
import builtins, runpy, sys
debug_file = sys.argv[1]
real_open = builtins.open
def line_buffered(file, mode="r", *args, **kwargs):
    if file == debug_file:
        return real_open(file, mode, buffering=1, encoding="utf-8")
    return real_open(file, mode, *args, **kwargs)
builtins.open = line_buffered
sys.argv = ["orca"] + sys.argv[2:]
runpy.run_path("/usr/bin/orca", run_name="__main__")
"""

SPEECHD_CONF = """LogLevel 3
LogDir "{logs}"
AudioOutputMethod "alsa"
AudioALSADevice "null"
AddModule "espeak-ng" "sd_espeak-ng" "/etc/speech-dispatcher/modules/espeak-ng.conf"
DefaultModule espeak-ng
DefaultLanguage "de"
"""

# "SPEECH OUTPUT: 'text'" and the voice: a dictionary, a list of one, or nothing.
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)'\s*(?:\[?\{'|voice=|$)")
KEY_HANDLED = "type=ATSPI_KEY_PRESSED_EVENT"
# What Orca logs as it enters its event loop: Orca 43, Orca 48.
STARTED = ("ORCA: Starting registry", "ORCA: Starting Atspi main event loop")


class Speech:
    """The utterances in Orca's debug log, read as they come; a mark separates the steps."""

    def __init__(self, path, alive):
        self.path = path
        self.alive = alive
        self.lines = []
        self.keys = 0  # key presses Orca has seen
        self.offset = 0
        self.mark = 0

    def _read(self):
        if not os.path.exists(self.path):
            return
        with open(self.path, encoding="utf-8", errors="replace") as log:
            log.seek(self.offset)
            text = log.read()
        complete = text.rfind("\n") + 1
        self.offset += len(text[:complete].encode("utf-8"))
        for line in text[:complete].splitlines():
            self.keys += KEY_HANDLED in line
            match = SPOKEN.search(line)
            if match and match.group(1).strip():
                self.lines.append(match.group(1))

    def keys_seen(self):
        self._read()
        return self.keys

    def since_mark(self):
        self._read()
        return self.lines[self.mark:]

    def next_step(self):
        self._read()
        self.mark = len(self.lines)

    def heard(self, *phrases):
        """Whether every phrase has been spoken since the mark, in that order."""
        # Orca 48 speaks a notification's role and its text as two utterances, Orca 43 as
        # one: they are heard one after the other either way.
        text = " ".join(self.since_mark())
        position = 0
        for phrase in phrases:
            position = text.find(phrase, position)
            if position < 0:
                return False
            position += len(phrase)
        return True

    def heard_within(self, seconds, *phrases):
        return read_until(lambda: self.heard(*phrases), bool, seconds, f"{phrases} spoken",
                          self.alive)

    def wait(self, *phrases, what):
        """Waits until every phrase has been spoken since the mark, in that order."""
        try:
            wait_for(lambda: self.heard(*phrases), TIMEOUT, what, self.alive)
        except SystemExit:
            print(f"FAIL: {what}: not spoken: {phrases}")
            print("spoken since the step began:")
            for line in self.since_mark():
                print(f"    {line}")
            raise
        print(f"ok: {what}")
        for line in self.since_mark():
            print(f"    spoken: {line}")


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: orca.py PROGRAM")
    program_path = os.path.abspath(sys.argv[1])

    with PrivateSession() as session:
        try:
            return scenario(session, program_path)
        finally:
            # Orca's whole log, for a failure to be understood after the session is gone.
            keep = os.environ.get("AUTO_ORCA_LOG")
            log = os.path.join(session.directory, "orca-debug.log")
            if keep and os.path.exists(log):
                shutil.copyfile(log, keep)


def scenario(session, program_path):
    # What a command changed: Orca names the role of a notification first; an announcement it
    # speaks as it is.
    note = "" if announcements_are_events(program_path) else "Benachrichtigung "
    # The German locale, made in the session's directory: Orca speaks its own words (roles,
    # states) in the language of LC_MESSAGES, and speech-dispatcher refuses a locale that
    # the C library does not have; the machine's locales stay untouched.
    locales = os.path.join(session.directory, "locale")
    os.mkdir(locales)
    session.run(["localedef", "-i", "de_DE", "-f", "UTF-8",
                 os.path.join(locales, "de_DE.UTF-8")])
    env = dict(session.env, LOCPATH=locales, GSETTINGS_BACKEND="memory")
    # speech-dispatcher with its socket in the private runtime directory, never the user's.
    speechd_dir = os.path.join(session.directory, "speech-dispatcher")
    os.makedirs(os.path.join(speechd_dir, "logs"))
    with open(os.path.join(speechd_dir, "speechd.conf"), "w", encoding="utf-8") as conf:
        conf.write(SPEECHD_CONF.format(logs=os.path.join(speechd_dir, "logs")))
    socket = os.path.join(session.runtime_dir, "speechd.sock")
    env["SPEECHD_ADDRESS"] = f"unix_socket:{socket}"
    speechd = session.start("speech-dispatcher",
                            ["speech-dispatcher", "--run-single", "--timeout", "0",
                             "--communication-method", "unix_socket", "--socket-path", socket,
                             "--config-dir", speechd_dir,
                             "--pid-file", os.path.join(speechd_dir, "pid")],
                            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    alive = [speechd, *session.servers()]
    try:
        wait_for(lambda: os.path.exists(socket), TIMEOUT, "speech-dispatcher's socket", alive)
    except SystemExit:
        print(speechd.process.stderr.read().decode(errors="replace"))
        raise

    settings = os.path.join(session.directory, "orca-settings")
    os.mkdir(settings)
    log_path = os.path.join(session.directory, "orca-debug.log")
    # Orca says why it stops on its standard output (another Orca of the same user running on
    # this machine, which it finds with pgrep), so both of its outputs go to a file.
    output_path = os.path.join(session.directory, "orca-output.log")
    with open(output_path, "wb") as output:
        orca = session.start("orca", ["/usr/bin/python3", "-c", LAUNCHER, log_path,
                                      "--user-prefs", settings, "--debug-file", log_path],
                             env=env, stdout=output, stderr=subprocess.STDOUT)
    alive.append(orca)
    speech = Speech(log_path, alive)

    def orca_ready():
        if orca.exit_status() is not None:
            with open(output_path, encoding="utf-8", errors="replace") as output:
                reason = output.read().strip()
            fail(f"Orca ended with status {orca.status}: {reason}")
        if not os.path.exists(log_path):
            return False
        with open(log_path, encoding="utf-8", errors="replace") as log:
            text = log.read()
            return any(started in text for started in STARTED)

    wait_for(orca_ready, 60, "Orca to start", alive)
    speech.next_step()

    # A window manager gives the window the focus, as on the user's desktop.
    window_manager = start_openbox(session, TIMEOUT)
    alive.append(window_manager)
    root = session.conn.screen().root
    wait_for(lambda: root.get_full_property(
        session.conn.intern_atom("_NET_SUPPORTING_WM_CHECK"), X.AnyPropertyType),
        TIMEOUT, "openbox to manage the screen", alive)
    program = session.start("Auto", [program_path],
                            env=dict(env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"))
    alive.append(program)
    window = wait_for(lambda: managed_window(session.conn, "  Auto"), 60,
                      "the window '  Auto'", alive)

    def key(*keys):
        # One key at a time, each once Orca has handled the one before, as a user who
        # listens does: Qt hands every key to the screen reader first and gives up waiting
        # for its answer after a while, and a key it then delivers late can overtake the next.
        for name in keys:
            seen = speech.keys_seen()
            session.run(["xdotool", "key", name])
            wait_for(lambda: speech.keys_seen() > seen, TIMEOUT, f"Orca to handle {name}",
                     alive)

    def type_text(text):
        key(*text)

    def review_window():
        # Flat review on, to the top line and down line by line; Orca reads each line it
        # moves to. The window has fewer than eight lines.
        key("KP_Subtract", *["KP_Home"] * 8, *["KP_Page_Up"] * 8, "KP_Subtract")

    speech.wait("Erzeugen", what="the focus on Erzeugen when the window opens")
    # Orca names a button's role as AT-SPI translates it: "Druckknopf" (push button) up to
    # AT-SPI 2.46, "Knopf" (button) from 2.56 on.
    said = " ".join(speech.since_mark())
    button = next((word for word in ("Druckknopf", "Knopf") if f"Erzeugen {word}" in said), None)
    if button is None:
        fail(f"Erzeugen not read as a button: {said!r}")

    # A user reads the new window first, in Orca's flat review, while the picture and the
    # notice are still hidden.
    speech.next_step()
    review_window()
    speech.wait("Erzeugen", "Inspektion", what="flat review of the window before a car exists")

    def command(keys, answers, *phrases, what):
        speech.next_step()
        key(*keys)
        for prompt, answer in answers:
            if not speech.heard_within(PROMPT_WAIT, prompt):
                # Qt stops waiting for a busy Orca's answer to a key and acts on it; when Orca
                # 48 handles that key after the prompt has opened, it takes the prompt's line as
                # the focus without a word. A user then asks Orca where they are, which reads
                # the line with its label as well.
                print(f"note: the prompt {prompt!r} opened unspoken; asking Orca where am I")
                key("KP_Enter")
            speech.wait(prompt, what=f"the prompt {prompt!r} read with its label")
            speech.next_step()
            type_text(answer)
            key("Return")
        speech.wait(*phrases, what=what)

    # After each command the focus is announced back on its button, then, not cut off by
    # that, what the command changed.
    command(["Return"], [("Modellname", "Golf"), ("Tankvolumen", "100"), ("Verbrauch", "5")],
            f"Tanken {button}",
            f"{note}Modell: Golf. km-Stand: 0. Tank: 0 Prozent, Tank fast leer.",
            what="Erzeugen: the new car, odometer, fill level and red warning")
    command(["Return"], [("Menge", "8")],
            f"Tanken {button}", f"{note}Tank: 8 Prozent, Tank auf Reserve.",
            what="Tanken 8: the fill level and the yellow warning")
    command(["Return"], [("Menge", "92")],
            f"Tanken {button}", f"{note}Tank: 100 Prozent.",
            what="Tanken 92: the fill level, no warning")
    command(["Return"], [("Menge", "x")], "'x' ist kein gültiger Gleitkommawert.",
            what="an error box read as it opens")
    command(["Return"], [], f"Tanken {button}",
            what="the focus back on Tanken after the error box")
    command(["Tab", "Return"], [("Entfernung", "1100")],
            f"Fahren {button}",
            f"{note}km-Stand: 1100. Tank: 45 Prozent. Inspektion fällig!",
            what="Fahren 1100: odometer, fill level and the inspection notice appearing")

    speech.next_step()
    review_window()
    speech.wait("Ein rotes Auto in Seitenansicht", "Inspektion", "Tank: 45 Prozent",
                what="flat review: the picture, the notice and the fill level in words")

    # A message of the car: read as it opens, then what changed.
    command(["shift+Tab", "Return"], [("Menge", "60")], "übergeflossen",
            what="the car's message box read as it opens")
    command(["Return"], [], f"Tanken {button}", f"{note}Tank: 100 Prozent.",
            what="Tanken 60: the fill level after the message")
    command(["Tab", "Tab", "Tab", "Return"], [],
            f"{note}Inspektion erledigt, Hinweis „Inspektion fällig“ ausgeblendet.",
            what="Inspektion: the notice disappearing")
    # Replacing the car asks first; Esc keeps it, and the focus comes back.
    command(["shift+Tab"] * 5 + ["Return"], [], "Bestätigung",
            "Dann wird das bisherige Auto vernichtet!",
            what="the confirmation read as it opens")
    command(["Escape"], [], f"Erzeugen {button}", what="the focus back on Erzeugen")

    closing_ends(session.conn, window, program, TIMEOUT)
    finish()
    return 0


if __name__ == "__main__":
    sys.exit(main())
