#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The Windows program (Auto.exe) under Wine, in a private session: its own X display, D-Bus
session bus and home (privatesession.py), its own Wine prefix made for the run and German
regional settings, as a German Windows has them (the locale compiled into the session's
directory: the machine's locales stay untouched). Nothing of the caller's Wine is used.

    wine.py --wine WINE --clipboard CLIPBOARD.EXE scenario AUTO.EXE
    wine.py --wine WINE --clipboard CLIPBOARD.EXE installer SETUP.EXE
    wine.py --wine WINE --clipboard CLIPBOARD.EXE screenshot AUTO.EXE PNG

scenario: the steps the Linux builds run (scenario.py), by mouse and keyboard: every field and
message is read as a Windows user can take it, copied to the clipboard (click into the field,
Ctrl+A, Ctrl+C; Ctrl+C on a message box) and read back by CLIPBOARD.EXE; it must be word for word
what the Linux build shows. The fill level is read from the painted window.
installer: SETUP.EXE /S installs into the user's programs without administrator rights, with a
Start-menu entry and an entry in the list of installed programs; the installed Auto.exe starts
and ends with status 0 when closed; its uninstaller, started as the list of programs starts it,
removes everything the installer put there.
screenshot: the window after the scenario's first two steps, as a PNG.
"""
import argparse
import contextlib
import glob
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import check, fail, finish, read_until, wait_for  # noqa: E402
from privatesession import (Driver, PrivateSession, closing_ends,  # noqa: E402
                            top_level_windows, windows_named)
from Xlib import error as xerror  # noqa: E402
from realwindow import RED, TANK_LABEL, painted, photograph  # noqa: E402
from steps import STEPS, work as scenario_steps  # noqa: E402

# A new prefix boots in about ten seconds; the program's first start takes a few more.
BOOT_TIMEOUT = 180
START_TIMEOUT = 120
STEP_TIMEOUT = 60

APP_ID = "io.github.autoprogramm.Auto"
UNINSTALL_KEY = rf"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\{APP_ID}"

# Where a field is, from the form's layout (Unit1.ui): a point inside it, unscaled.
FIELDS = {"Modell": (300, 200), "km-Stand": (300, 240)}


class WinePrefix:
    """A Wine prefix of the session's own, served by a wineserver that lives as long as the
    session; the programs see the session's display and German regional settings."""

    def __init__(self, session, wine):
        self.session = session
        self.wine = wine
        locales = os.path.join(session.directory, "locale")
        os.mkdir(locales)
        session.run(["localedef", "-i", "de_DE", "-f", "UTF-8",
                     os.path.join(locales, "de_DE.UTF-8")])
        self.path = os.path.join(session.directory, "wineprefix")
        os.mkdir(self.path)  # the server works in it; wineboot fills it
        # Debian's Wine makes its server's directory below TMPDIR: inside the session, so it
        # goes with it.
        tmp = os.path.join(session.directory, "tmp")
        os.mkdir(tmp, 0o700)
        self.env = dict(session.env, WINEPREFIX=self.path, TMPDIR=tmp, LOCPATH=locales,
                        WINEDEBUG="-all",
                        # no Mono, Gecko or menu entries in the session's home
                        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        wineserver = os.path.join(os.path.dirname(os.path.realpath(wine)), "wineserver")
        if not os.access(wineserver, os.X_OK):
            wineserver = shutil.which("wineserver") or fail("no wineserver beside " + wine)
        self.wineserver = wineserver
        # In the foreground and persistent: one server for the boot and every program, ended
        # with the session. Wine's services (winedevice.exe and the like) leave the server's
        # process group and would outlive it; asked with -k, the server kills every process it
        # serves before it ends.
        self.server = session.start("wineserver", [wineserver, "-f", "-p"], env=self.env,
                                    ask=self.kill_served)
        # Until its socket is there, a program would start a server of its own, and this one
        # would then end, finding the prefix served.
        wait_for(lambda: glob.glob(os.path.join(tmp, "wine-*", "server-*", "socket")),
                 BOOT_TIMEOUT, "the wineserver's socket", self.alive())
        self.run("wineboot", "--init", timeout=BOOT_TIMEOUT)
        # A new prefix has none of Windows' fonts: the faces Windows draws its dialogs with are
        # replaced by one with their metrics, as Wine's own configuration allows.
        for face in ("Tahoma", "MS Shell Dlg", "MS Shell Dlg 2", "Segoe UI", "MS Sans Serif"):
            self.run("reg", "add", r"HKCU\Software\Wine\Fonts\Replacements", "/v", face,
                     "/d", "Liberation Sans", "/f")

    def alive(self):
        return [self.server, *self.session.servers()]

    def kill_served(self, _server):
        subprocess.run([self.wineserver, "-k"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30,
                       check=False)

    def run(self, *argv, timeout=STEP_TIMEOUT, check=True):
        """A Windows program run to its end; its output. Wine's own services, which the first
        program starts, keep its output open and run on: they end with the session."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            group = self.session.start(argv[0], [self.wine, *argv], env=self.env,
                                       stdin=subprocess.DEVNULL, stdout=out, stderr=err)
            status = group.wait(timeout)
            if status is None:
                fail(f"{' '.join(argv)}: no end after {timeout} s")
            out.seek(0)
            err.seek(0)
            if check and status != 0:
                fail(f"{' '.join(argv)}: exit status {status}: "
                     f"{err.read().decode(errors='replace').strip()}")
            return out.read()

    def start(self, name, *argv):
        return self.session.start(name, [self.wine, *argv], env=self.env)

    def drive_c(self, *parts):
        return os.path.join(self.path, "drive_c", *parts)


class Clipboard:
    """What the user copied, read from the Windows clipboard; each read empties it, so a read
    shows only what was copied after the one before."""

    def __init__(self, prefix, program):
        self.prefix = prefix
        self.program = program

    def take(self):
        out = self.prefix.run(self.program, check=False)
        return out.decode("utf-8") if out else None


class WineDriver(Driver):
    """The X11 sessions' driver, for a program under Wine: its dialogs are the program's other
    windows (Wine keeps a window of its own on the display), and what must stay up while a
    test waits includes the wineserver."""

    def __init__(self, prefix, window, program):
        super().__init__(prefix.session, window, program)
        self.prefix = prefix

    def alive(self):
        return [self.program, *self.prefix.alive()]

    def dialogs(self):
        return [w for w in top_level_windows(self.conn)
                if w.id != self.window.id and program_window(w)]

    def settle(self):
        """Nothing: Wine answers no _NET_WM_PING without a window manager. The steps wait for
        what they read next instead, and look for unexpected dialogs after it
        (scenario.work)."""

    def next_dialog(self, known, what):
        """Waits for a window of the program that was not there before. Without a window manager
        Wine leaves the X input focus to the pointer and hands the keys it reads to the window
        that has the focus in Windows' terms, which the dialog takes before it is shown."""
        return wait_for(lambda: [d for d in self.dialogs() if d.id not in known], STEP_TIMEOUT,
                        f"the dialog for {what}", self.alive())[0]


def program_window(window):
    """Wine names the class of a program's windows after its file, in lower case."""
    try:
        return (window.get_wm_class() or ("",))[0] == "auto.exe"
    except xerror.BadWindow:  # the window went away meanwhile
        return False


def copy_field(driver, clipboard, name):
    x, y = FIELDS[name]
    driver.xdotool("mousemove", "--window", str(driver.window.id), str(x), str(y), "click", "1")
    driver.xdotool("key", "ctrl+a", "ctrl+c")
    return clipboard.take()


def copy_message(driver, clipboard, what):
    driver.xdotool("key", "ctrl+c")
    return read_until(clipboard.take, lambda text: text is not None, STEP_TIMEOUT,
                      f"{what}, copied", driver.alive())


def start_program(prefix, exe):
    program = prefix.start("Auto.exe", exe)
    alive = [program, *prefix.alive()]
    window = wait_for(lambda: windows_named(prefix.session.conn, "  Auto"), START_TIMEOUT,
                      "the window '  Auto'", alive)[0]
    return program, window


def work(driver, clipboard, steps=STEPS):
    """The scenario's steps (scenario.work), every message and field read through the
    clipboard."""
    return scenario_steps(
        driver,
        lambda what: copy_message(driver, clipboard, what),
        lambda: {name: copy_field(driver, clipboard, name) for name in FIELDS},
        steps)


@contextlib.contextmanager
def wine_session(wine):
    """A private session with a Wine prefix of its own. Every process of the prefix has the
    session's home in its environment: one left running fails the test (PrivateSession)."""
    with PrivateSession(screen="1280x1024x24") as session:
        yield session, WinePrefix(session, wine)


def scenario(args):
    with wine_session(args.wine) as (session, prefix):
        clipboard = Clipboard(prefix, args.clipboard)
        program, window = start_program(prefix, args.program)
        driver = WineDriver(prefix, window, program)
        work(driver, clipboard)
        # After the last step the tank is empty: the fill level is painted red.
        colour = painted(photograph(window), TANK_LABEL, 1.0)
        check(colour == RED, f"the empty tank's fill level painted red ({colour.hex()})")
        closing_ends(session.conn, window, program, STEP_TIMEOUT)
    finish()


def screenshot(args):
    with wine_session(args.wine) as (session, prefix):
        program, window = start_program(prefix, args.program)
        driver = WineDriver(prefix, window, program)
        work(driver, Clipboard(prefix, args.clipboard), STEPS[:2])
        # The focus leaves the field read last, which then shows no selection.
        driver.xdotool("key", "Tab")
        with open(args.output, "wb") as file:
            file.write(photograph(window).png())
        print(f"wrote {args.output}")
        closing_ends(session.conn, window, program, STEP_TIMEOUT)
    finish()


def registry_value(prefix, name):
    out = prefix.run("reg", "query", UNINSTALL_KEY, "/v", name, check=False)
    for line in out.decode("utf-8", errors="replace").splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[0] == name:
            return parts[2].strip()
    return None


def files_below(directory):
    found = set()
    for root, _, files in os.walk(directory):
        for name in files:
            found.add(os.path.relpath(os.path.join(root, name), directory))
    return found


def installer(args):
    with wine_session(args.wine) as (session, prefix):
        users = prefix.drive_c("users")
        before = files_below(users)

        prefix.run(os.path.abspath(args.setup), "/S", timeout=120)
        installed = glob.glob(os.path.join(users, "*", "AppData", "Local", "Programs", "Auto"))
        if not check(len(installed) == 1, f"installed into the user's programs: {installed}"):
            fail("nothing to start")
        directory = installed[0]
        user_dir = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(directory))))
        check(sorted(os.listdir(directory)) == ["Auto.exe", "Deinstallieren.exe"],
              f"the program and its uninstaller installed: {sorted(os.listdir(directory))}")
        link = os.path.join(user_dir, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                            "Programs", "Auto.lnk")
        check(os.path.isfile(link), "a Start-menu entry for the user")
        name = registry_value(prefix, "DisplayName")
        check(name == "Auto", f"listed among the installed programs as {name!r}")
        uninstall = registry_value(prefix, "QuietUninstallString")
        check(uninstall is not None and uninstall.endswith('Deinstallieren.exe" /S'),
              f"its quiet uninstaller registered: {uninstall!r}")

        program, window = start_program(prefix, os.path.join(directory, "Auto.exe"))
        closing_ends(session.conn, window, program, STEP_TIMEOUT)

        # As the list of programs starts it: the uninstaller copies itself away and ends at once,
        # the copy removes the rest.
        prefix.run(os.path.join(directory, "Deinstallieren.exe"), "/S", timeout=120)
        wait_for(lambda: not os.path.exists(directory), STEP_TIMEOUT,
                 "the uninstaller to remove the program's folder", prefix.alive())
        check(not os.path.exists(link), "the Start-menu entry removed")
        check(registry_value(prefix, "DisplayName") is None, "no longer among the installed programs")
        # Wine's own bookkeeping aside, the user's folders hold what they held before.
        left = sorted(f for f in files_below(users) - before
                      if "/Temp/" not in f and not f.startswith("Public/"))
        check(not left, f"nothing left behind in the user's folders: {left}")
    finish()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", required=True)
    parser.add_argument("--clipboard")
    sub = parser.add_subparsers(dest="mode", required=True)
    sub.add_parser("scenario").add_argument("program")
    sub.add_parser("installer").add_argument("setup")
    shot = sub.add_parser("screenshot")
    shot.add_argument("program")
    shot.add_argument("output")
    args = parser.parse_args()
    if not args.clipboard:
        parser.error(f"{args.mode} needs --clipboard")
    {"scenario": scenario, "installer": installer, "screenshot": screenshot}[args.mode](args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
