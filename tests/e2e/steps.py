# SPDX-License-Identifier: MIT
"""The scenario every build of the program is worked through, whatever drives it (AT-SPI and
xdotool on Linux, Wine's X display, a browser): its steps, with what each must show, and how a
driver works them. Only the harness is needed here, so every driver can take it."""
import json

from harness import check, fail, read_until

# Emulated or in a browser, a step may take a while; every wait is for a step the program has
# already been asked to do.
STEP_TIMEOUT = 60

# (command, answers, message or None, model, odometer)
STEPS = [
    ("Erzeugen", ["Golf", "60", "7,5"], None, "Golf", "0"),
    ("Tanken", ["40"], None, "Golf", "0"),
    # range 40 / 7.5 × 100
    ("Fahren", ["600"], "Wir haben ein Problem ... der Tank reicht nur für 533,333333333333 km !",
     "Golf", "0"),
    # 123.4 rounds to 123 km and burns 123.4 / 100 × 7.5 l
    ("Fahren", ["123,4"], None, "Golf", "123"),
    # 40 − 9.255 + 30 − 60: the rounding of the binary fractions shows in the 15th digit
    ("Tanken", ["30"], "Leider sind 0,745000000000005 Liter übergeflossen...", "Golf", "123"),
    # 60 / 7.5 × 100 is exactly 800: the drive is made and leaves exactly 0 l
    ("Fahren", ["800"], None, "Golf", "923"),
    ("Fahren", ["1"], "Der Tank ist leer!", "Golf", "923"),
]


def work(driver, read_message, read_fields, steps=STEPS):
    """Works the window through steps, each a command of the driver's, and checks what every
    step shows: read_message(what) reads the message box a step ends with, read_fields() the
    window's fields ({"Modell": …, "km-Stand": …}). Returns what was read, step by step."""
    transcript = []
    for button, answers, message, model, km in steps:
        step = f"{button} {' / '.join(answers)}"
        # A step without a message must end without one: command() fails on a dialog it did
        # not expect.
        shown = driver.command(button, *answers,
                               message=read_message if message is not None else None)
        # Fields may be reported asynchronously (the accessibility bridge): read until they are
        # there.
        expected = {"Modell": model, "km-Stand": km}
        fields = read_until(read_fields,
                            lambda seen: all(seen.get(k) == v for k, v in expected.items()),
                            STEP_TIMEOUT, f"the fields after {step}", driver.alive())
        # Where the driver has no round trip through the program, reading the fields is the
        # first proof that it has handled the step: a dialog it opened meanwhile shows now.
        if driver.dialogs():
            fail(f"{step}: an unexpected dialog is open")
        entry = {"step": step, "message": shown, **fields}
        transcript.append(entry)
        if not check(shown == message and all(fields.get(k) == v for k, v in expected.items()),
                     json.dumps(entry, ensure_ascii=False)):
            print(f"    expected message {message!r}, model {model!r}, odometer {km!r}")
    return transcript
