#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Drives the real Auto binary through one scenario and reads what the user reads: the model and
odometer fields, the fill level and every message, through AT-SPI as a screen reader does. The
same scenario runs the x86-64 build and the builds for other processors under QEMU, so their
answers can be compared word for word.

    /usr/bin/python3 scenario.py [--sysroot DIR --qemu QEMU] [--transcript FILE] PROGRAM

With --sysroot and --qemu the program is started as `QEMU -L DIR PROGRAM`, its Qt plugins taken
from DIR, and fontconfig writes its caches into the private session only: QEMU shows the program
DIR's files where they exist and this machine's elsewhere, so a cache it created would otherwise
land in this machine's /var/cache/fontconfig. Every step is checked against the literals below;
--transcript writes what was read, as JSON, for the comparison between builds. Exit status 0 when
every step reads as expected and the program ends with status 0 when its window is closed.

The car is created, refuelled, refused a drive beyond its range, driven a fractional distance,
overfilled, driven exactly as far as its range and then refused on the empty tank. The messages
carry the numbers the car computed (the range and the overflowing fuel), written with the German
decimal separator.
"""
import argparse
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from atspi import children, find_application, message_text, read_fields  # noqa: E402
from harness import finish, wait_for  # noqa: E402
from privatesession import Driver, PrivateSession, closing_ends, windows_named  # noqa: E402
from steps import work  # noqa: E402

# Emulated, a first start can take a minute.
START_TIMEOUT = 180
STEP_TIMEOUT = 60

def private_fontconfig(session, sysroot):
    """A fontconfig file that reads DIR's configuration but caches in the private session."""
    path = os.path.join(session.directory, "fonts.conf")
    with open(path, "w", encoding="utf-8") as conf:
        conf.write('<?xml version="1.0"?>\n'
                   '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">\n'
                   f'<fontconfig><cachedir>{session.directory}/fontconfig</cachedir>'
                   '<include>/etc/fonts/fonts.conf</include></fontconfig>\n')
    return path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sysroot")
    parser.add_argument("--qemu")
    parser.add_argument("--transcript")
    parser.add_argument("program")
    args = parser.parse_args()
    if bool(args.sysroot) != bool(args.qemu):
        parser.error("--sysroot and --qemu go together")

    with PrivateSession() as session:
        # pyatspi connects to the accessibility bus of the private session bus when imported.
        os.environ.clear()
        os.environ.update(session.env)
        import pyatspi

        env = dict(session.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
        argv = [os.path.abspath(args.program)]
        if args.qemu:
            sysroot = os.path.abspath(args.sysroot)
            argv = [args.qemu, "-L", sysroot, *argv]
            # QEMU hands the program DIR's files for the paths it opens, but Qt first checks that
            # its plugin directory exists by a call QEMU passes on unchanged.
            plugins = [os.path.join(libdir, "qt6", "plugins")
                       for libdir in (os.path.join(sysroot, "usr", "lib", entry)
                                      for entry in os.listdir(os.path.join(sysroot, "usr", "lib")))
                       if os.path.isdir(os.path.join(libdir, "qt6", "plugins"))]
            env["QT_PLUGIN_PATH"] = ":".join(plugins)
            env["FONTCONFIG_FILE"] = private_fontconfig(session, sysroot)
        program = session.start("the program", argv, env=env)
        alive = [program, *session.servers()]
        began = time.monotonic()
        window = wait_for(lambda: windows_named(session.conn, "  Auto"), START_TIMEOUT,
                          "the window '  Auto'", alive)[0]
        application = wait_for(lambda: find_application(pyatspi), START_TIMEOUT,
                               "'Auto' on AT-SPI", alive)
        frame = wait_for(lambda: [w for w in children(application) if w.name == "  Auto"],
                         STEP_TIMEOUT, "the window on AT-SPI", alive)[0]
        print(f"window after {time.monotonic() - began:.1f} s")
        driver = Driver(session, window, program)

        transcript = work(
            driver,
            lambda what: wait_for(lambda: message_text(pyatspi, application, frame),
                                  STEP_TIMEOUT, f"{what}'s text", driver.alive()),
            lambda: read_fields(pyatspi, frame))

        closing_ends(session.conn, window, program, STEP_TIMEOUT)
        print(f"{time.monotonic() - began:.1f} s in all")

    if args.transcript:
        with open(args.transcript, "w", encoding="utf-8") as out:
            json.dump(transcript, out, ensure_ascii=False, indent=1)
            out.write("\n")
    finish()
    return 0


if __name__ == "__main__":
    sys.exit(main())
