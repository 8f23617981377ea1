#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Works the real Auto binary in a private, headless KDE Plasma session: kwin_wayland 5.27 with
the Breeze window decoration, the program a native Wayland client with the environment Plasma
gives its programs (XDG_CURRENT_DESKTOP=KDE, XDG_SESSION_TYPE=wayland, KDE_FULL_SESSION).

check:      the prompt and the message box open centred (KWin places dialogs over their window),
            above the window, active, without maximise and with their whole caption in Breeze's
            title bar (KWin names a second window of the same caption "Auto <2>"; that is KWin's
            and fine, "A…>" is not); after a click on the window while a prompt is open, typing
            still lands in the prompt; a car is created by keyboard alone; the program ends with
            status 0 when KWin closes the window.
screenshot: the same, and the window with Breeze's title bar to a PNG file, for the README.

Keys and clicks go through KWin's fake-input protocol (fakeinput.py); windows are read by a KWin
script, pictures through org.kde.KWin.ScreenShot2. kwin_wayland carries a file capability that a
sandbox refuses, so the session runs a copy without it. KWin's checks of who may use fake input
and screenshots are switched off for this private compositor only. As root, the session runs as
nobody (unprivileged.py).
"""
import json
import os
import shutil
import sys

import desktopsession
from desktopsession import (SCREEN, TIMEOUT, CompositorSession, centred, log_path, show_logs,
                            work_the_window)
from harness import check, fail, finish, skipped, wait_for

# A place in the window that is no control: the car picture's area (Bild in Unit1.ui).
BLOCKED_CLICK = (152 + 100, 16 + 70)
# Breeze's title font (kdeglobals activeFont, "Noto Sans,10"); its size is found from the main
# window's title. Buttons: none on the left without an application menu, then on the right
# minimise and maximise where KWin offers them, and close.
TITLE_FAMILY = "Noto Sans"
# KWin 6 lists its windows with windowList(); KWin 5 had clientList() only.
ALL_WINDOWS = "(workspace.windowList ? workspace.windowList() : workspace.clientList())"
# The windows as KWin sees them, printed by a script into KWin's log.
WINDOWS_SCRIPT = """
let windows;
try {
  windows = JSON.stringify(ALL_WINDOWS.map(c => ({
    id: c.internalId.toString(), caption: c.caption, pid: c.pid,
    frame: [c.frameGeometry.x, c.frameGeometry.y, c.frameGeometry.width, c.frameGeometry.height],
    client: [c.bufferGeometry.x, c.bufferGeometry.y, c.bufferGeometry.width,
             c.bufferGeometry.height],
    transientFor: c.transientFor ? c.transientFor.internalId.toString() : null,
    active: c.active, stacking: c.stackingOrder, minimizable: c.minimizable,
    maximizable: c.maximizable, desktopFileName: c.desktopFileName})));
} catch (error) {
  windows = JSON.stringify({error: String(error)});
}
print("%s " + windows);
""".replace("ALL_WINDOWS", ALL_WINDOWS)
# Closes one window, named by its id, and prints how many it closed.
CLOSE_SCRIPT = """
const closing = ALL_WINDOWS.filter(c => c.internalId.toString() == "{id}");
closing.forEach(c => c.closeWindow());
print("%s " + closing.length);
""".replace("ALL_WINDOWS", ALL_WINDOWS)


class KWin:
    """kwin_wayland's scripting and screenshot D-Bus interfaces."""

    def __init__(self, address, log):
        import dbus  # python3-dbus; only the session's side needs it

        self.dbus = dbus
        self.bus = dbus.bus.BusConnection(address)
        self.log = log
        self.count = 0

    def script(self, source):
        """Runs a script once and returns what it printed, as the marked line of KWin's log.
        Every script prints: KWin runs a loaded script after answering start(), so a script is
        unloaded only once it has shown that it ran."""
        self.count += 1
        marker = f"auto-e2e-{os.getpid()}-{self.count}"
        path = log_path(f"{marker}.js")
        with open(path, "w", encoding="utf-8") as file:
            file.write(source.replace("%s", marker))
        scripting = self.dbus.Interface(self.bus.get_object("org.kde.KWin", "/Scripting"),
                                        "org.kde.kwin.Scripting")
        scripting.loadScript(path, marker, signature="ss")
        scripting.start()

        def printed():
            # Only a whole line: on a busy machine the log is read while KWin is still writing
            # the script's long line, and its first part would be taken for all of it.
            with open(self.log, encoding="utf-8", errors="replace") as file:
                for line in file:
                    if f"{marker} " in line and line.endswith("\n"):
                        return line.split(f"{marker} ", 1)[1].strip().rstrip('"') or "null"
            return None

        try:
            return json.loads(wait_for(printed, TIMEOUT, "KWin's script"))
        finally:
            scripting.unloadScript(marker)
            os.remove(path)

    def takes_pictures(self):
        """Whether KWin offers ScreenShot2: KWin 6 does only when it composites with OpenGL,
        which its virtual output does on a GPU's render node alone; KWin 5 also on llvmpipe."""
        try:
            xml = self.bus.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2",
                                      introspect=False).Introspect(
                dbus_interface="org.freedesktop.DBus.Introspectable")
        except self.dbus.exceptions.DBusException:  # no such object
            return False
        return "org.kde.KWin.ScreenShot2" in xml

    def picture(self, rect):
        from picture import Picture

        x, y, width, height = rect
        read_end, write_end = os.pipe()
        screenshot = self.dbus.Interface(
            self.bus.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2"),
            "org.kde.KWin.ScreenShot2")
        meta = screenshot.CaptureArea(x, y, self.dbus.UInt32(width), self.dbus.UInt32(height),
                                      self.dbus.Dictionary({}, signature="sv"),
                                      self.dbus.types.UnixFd(write_end))
        os.close(write_end)
        data = bytearray()
        with os.fdopen(read_end, "rb") as pipe:
            while chunk := pipe.read(1 << 20):
                data += chunk
        # QImage's 32-bit formats (RGB32, ARGB32 and premultiplied), B G R A in memory.
        if int(meta["format"]) not in (4, 5, 6):
            fail(f"screenshot in QImage format {int(meta['format'])}")
        return Picture.from_bgrx(int(meta["width"]), int(meta["height"]), data,
                                 int(meta["stride"]))


def session(args):
    """The part that runs as the session's user: kwin_wayland, the program and the checks."""
    from atspi import Reader
    from fakeinput import FakeInput
    from titlebar import button_area, calibrated_font, title_shown

    # No key repeat, as in the keyboard settings: fake input presses and releases a key in
    # two requests, and a release that a busy machine delays past the repeat delay would
    # have the program repeat the key (a repeated Return answers the prompt it opened).
    config = os.path.join(os.environ["HOME"], ".config")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "kcminputrc"), "w", encoding="utf-8") as settings:
        settings.write("[Keyboard]\nKeyRepeat=nothing\n")
    kwin_copy = os.path.join(os.environ["HOME"], "kwin_wayland")
    shutil.copy("/usr/bin/kwin_wayland", kwin_copy)  # without its file capability
    kwin_log = log_path("kwin.log")

    def command(recording):
        # KWin starts its programs through a shell: the recording command as one word.
        return [kwin_copy, "--virtual", "--width", str(SCREEN[0]), "--height", str(SCREEN[1]),
                "--socket", "auto-kde", "--no-lockscreen",
                " ".join(f"'{part}'" for part in recording)]

    try:
        with CompositorSession("kwin_wayland", command,
                               ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"), "kwin.log",
                               {"KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1",
                                "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS": "1",
                                "QT_LOGGING_RULES": "kwin_scripting.debug=true"}
                               ) as desktop_session:
            kwin, desktop = desktop_session.compositor, desktop_session.desktop
            print(f"kwin_wayland: Wayland {desktop['WAYLAND_DISPLAY']}")
            app = desktop_session.start_program(
                args.program, XDG_CURRENT_DESKTOP="KDE", XDG_SESSION_DESKTOP="KDE",
                KDE_FULL_SESSION="true", KDE_SESSION_VERSION="5")
            alive = [kwin, app]
            compositor = KWin(desktop["DBUS_SESSION_BUS_ADDRESS"], kwin_log)
            user = FakeInput(os.environ["XDG_RUNTIME_DIR"], desktop["WAYLAND_DISPLAY"])

            def windows():
                listed = compositor.script(WINDOWS_SCRIPT)
                if isinstance(listed, dict):
                    fail(f"KWin's script failed: {listed}")
                return [w for w in listed if w["pid"] == app.pid]

            def window(predicate, what):
                def found():
                    app.check_alive(what)
                    return next((w for w in windows() if predicate(w)), None)
                return wait_for(found, TIMEOUT, what, alive)

            def title_bar(view):
                x, y, width, _ = view["frame"]
                return compositor.picture((x, y, width, view["client"][1] - y))

            def buttons(view):
                return 1 + view["minimizable"] + view["maximizable"]

            main = window(lambda w: w["caption"] == "Auto" and w["active"],
                          "the active window 'Auto' (KWin trims the blanks of '  Auto')")
            check(main["desktopFileName"] == "io.github.autoprogramm.Auto",
                  f"the window's application id is {main['desktopFileName']}")
            check(main["client"][2:] == [396, 383],
                  f"the window's client area is {main['client'][2]}x{main['client'][3]}, its "
                  f"frame {main['frame']}")
            pictures = compositor.takes_pictures()
            if pictures:
                main_bar = title_bar(main)
                font = calibrated_font(main_bar, "Auto", TITLE_FAMILY,
                                       button_area(main_bar, buttons(main)))
                print(f"Breeze's title font, as the window's title shows it: {font}")
            else:
                if args.mode == "screenshot":
                    fail("no screenshot: KWin takes none here")
                skipped("the captions in Breeze's title bar: KWin takes no screenshots here "
                        "(KWin 6 draws without OpenGL when there is no GPU render node)")

            def dialog(caption, what):
                view = window(lambda w: w["transientFor"] == main["id"] and w["active"]
                              and w["caption"].startswith(caption.strip()), f"{what}, active")

                # A box has its final size before it is mapped (a fixed-size layout), and KWin
                # places it as it maps it; its frame is final once Breeze's title bar is in it.
                def decorated():
                    now = next((w for w in windows() if w["id"] == view["id"]), None)
                    return now if now and now["client"][1] > now["frame"][1] else None

                view = wait_for(decorated, TIMEOUT, f"{what}: Breeze's title bar around it", alive)
                check(view["stacking"] > next(w for w in windows()
                                              if w["id"] == main["id"])["stacking"],
                      f"{what}: above the window")
                on_screen = centred(view["frame"], (0, 0, *SCREEN))
                over_window = centred(view["frame"], main["frame"])
                check(min(max(map(abs, on_screen)), max(map(abs, over_window))) <= 2,
                      f"{what}: {view['frame']}, centred on the screen (off by {on_screen}) or "
                      f"over the window (off by {over_window})")
                check(not view["maximizable"],
                      f"{what}: no maximise (minimise: KWin's own choice)")
                if pictures:
                    whole, detail = title_shown(title_bar(view), view["caption"], font,
                                                button_area(main_bar, buttons(view)))
                    check(whole, f"{what}: the whole caption '{view['caption']}' shows: {detail}")
                return view

            def closed(view, what):
                wait_for(lambda: all(w["id"] != view["id"] for w in windows()), TIMEOUT, what,
                         alive)

            def focused_again(what):
                window(lambda w: w["id"] == main["id"] and w["active"], what)

            def click_on_window(prompt):
                # KWin activates the blocked window; the prompt must get the keyboard back, or what
                # is typed next is lost.
                user.move_to(main["client"][0] + BLOCKED_CLICK[0],
                             main["client"][1] + BLOCKED_CLICK[1])
                user.click()
                window(lambda w: w["id"] == prompt["id"] and w["active"],
                       "the prompt to be active again after the click on the window")

            reader = Reader(desktop["DBUS_SESSION_BUS_ADDRESS"], alive)
            work_the_window(user, dialog, closed, focused_again, click_on_window, reader)

            if args.mode == "screenshot":
                main = window(lambda w: w["id"] == main["id"], "the window")
                with open(os.path.join(args.session, "out", "screenshot.png"), "wb") as file:
                    file.write(compositor.picture(main["frame"]).png())

            # What the close button of the title bar does: KWin asks the program to close.
            check(compositor.script(CLOSE_SCRIPT.replace("{id}", main["id"])) == 1,
                  "KWin closes the window")
            status = app.wait(TIMEOUT)
            check(status == 0, f"closing the window through KWin ends the program with status "
                               f"{status}")
            user.close()
            finish()
            return 0
    except SystemExit:
        show_logs("program.log", "kwin.log")
        raise


if __name__ == "__main__":
    sys.exit(desktopsession.main("kde.py", session))
