#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Works the real Auto binary in a private, headless GNOME session: mutter 43 as the Wayland
compositor, with the environment a GNOME session gives its programs (XDG_CURRENT_DESKTOP=GNOME,
XDG_SESSION_TYPE=wayland, WAYLAND_DISPLAY and Xwayland's DISPLAY).

check:      the program comes up through Xwayland (its window in mutter's X11 client list) with
            mutter's frame of 396x383 at 189,106; the prompt and the message box open centred on
            the screen, above the window, modal, with the keyboard focus, without minimise or
            maximise and with their whole caption in mutter's title bar; after a click on the
            window while a prompt is open, typing still lands in the prompt; a car is created by
            keyboard alone; closing the window as mutter does ends the program with status 0;
            with QT_QPA_PLATFORM=wayland the program is a native Wayland client instead.
screenshot: the same, and the window with mutter's title bar to a PNG file, for the README.

Keys and clicks go through mutter's org.gnome.Mutter.RemoteDesktop D-Bus interface, as a remote
desktop's do, so mutter sees them as a user's input: it focuses and activates on a click.
As root, the session runs as nobody (unprivileged.py).
"""
import os
import select
import sys
import time

import desktopsession
from desktopsession import (SCREEN, TIMEOUT, CompositorSession, centred, log_path, show_logs,
                            work_the_window)
from harness import check, fail, finish, read_until, wait_for

OUTER = (189, 106, 396, 383)
# A place in the window that is no control: the car picture's area (Bild in Unit1.ui).
BLOCKED_CLICK = (152 + 100, 16 + 70)
# mutter's title font (org.gnome.desktop.wm.preferences titlebar-font "Cantarell Bold 11"; its
# size is found from the main window's title) and button layout ("appmenu:close": X11 windows
# without an application menu show only the close button, on the right).
TITLE_FAMILY = "Cantarell Bold"
KEYSYMS = {"Return": 0xff0d, "KP_Enter": 0xff8d, "Tab": 0xff09, "Escape": 0xff1b,
           "Shift": 0xffe1}
BTN_LEFT = 0x110  # linux/input-event-codes.h


class RemoteInput:
    """A RemoteDesktop session of mutter: keys by keysym, relative pointer motion, buttons."""

    def __init__(self, address):
        import dbus  # python3-dbus; only the session's side needs it

        self.dbus = dbus
        bus = dbus.bus.BusConnection(address)
        service = "org.gnome.Mutter.RemoteDesktop"
        path = bus.get_object(service, "/org/gnome/Mutter/RemoteDesktop").CreateSession(
            dbus_interface=service)
        self.session = dbus.Interface(bus.get_object(service, path), f"{service}.Session")
        self.session.Start()

    def key(self, name):
        keysym = self.dbus.UInt32(KEYSYMS.get(name) or ord(name))
        self.session.NotifyKeyboardKeysym(keysym, True)
        self.session.NotifyKeyboardKeysym(keysym, False)

    def type(self, text):
        for character in text:
            self.key(character)

    def move_by(self, dx, dy):
        self.session.NotifyPointerMotionRelative(float(dx), float(dy))

    def click(self):
        self.session.NotifyPointerButton(BTN_LEFT, True)
        self.session.NotifyPointerButton(BTN_LEFT, False)


def quit_mutter(group):
    """Asks mutter alone to quit (SIGTERM), so it ends Xwayland and removes its sockets and
    lock files; the bus then ends with it."""
    import signal

    for pid in group.members():
        try:
            with open(f"/proc/{pid}/comm", encoding="utf-8") as comm:
                if comm.read().strip() == "mutter":
                    os.kill(pid, signal.SIGTERM)
        except (FileNotFoundError, ProcessLookupError):  # ended meanwhile
            continue


def remove_x11_leftovers(displays):
    """The socket and lock file of each of the session's X displays, if Xwayland was ended before
    it could remove them: only files of this user whose server no longer runs."""
    for name in displays:
        number = name.lstrip(":").split(".")[0]
        lock = f"/tmp/.X{number}-lock"
        try:
            if os.stat(lock).st_uid != os.getuid():
                continue
            with open(lock, encoding="ascii") as file:
                os.kill(int(file.read().strip()), 0)
            continue  # its server still runs
        except ProcessLookupError:
            pass
        except (OSError, ValueError):
            continue
        for path in (f"/tmp/.X11-unix/X{number}", lock):
            try:
                os.remove(path)
            except OSError:
                pass


def session(args):
    """The part that runs as the session's user: mutter, the program and the checks."""
    from Xlib import X, Xatom, display as xdisplay

    from atspi import Reader
    from privatesession import ManagedWindows, settle as round_trips
    from picture import Picture
    from titlebar import button_area, calibrated_font, ink_runs, title_shown

    displays = []
    # A GNOME session's title bars have the close button alone (button-layout
    # "appmenu:close"), handed to GTK by the settings daemon. mutter 44 and later draw X11
    # frames with GTK (mutter-x11-frames), which without that daemon reads the layout from
    # its settings file, and would otherwise show minimise and maximise as well.
    gtk = os.path.join(os.environ["HOME"], ".config", "gtk-4.0")
    os.makedirs(gtk, exist_ok=True)
    with open(os.path.join(gtk, "settings.ini"), "w", encoding="utf-8") as settings:
        settings.write("[Settings]\ngtk-decoration-layout=appmenu:close\n")
    # Keys are pressed and released in two calls; under load the release can come after
    # the repeat delay, and Xwayland then repeats the key itself: a held Return answers the
    # prompt it has just opened. A user who keeps a key down gets that too, so repeating is
    # turned off, as in GNOME's keyboard settings, rather than left to the timing. mutter
    # reads it from its settings, here a key file of the session's own.
    settings = os.path.join(os.environ["HOME"], ".config", "glib-2.0", "settings")
    os.makedirs(settings, exist_ok=True)
    with open(os.path.join(settings, "keyfile"), "w", encoding="utf-8") as keyfile:
        keyfile.write("[org/gnome/desktop/peripherals/keyboard]\nrepeat=false\n")

    def command(recording):
        # mutter runs its command with the session's variables, as gnome-session's programs get
        # them.
        return ["mutter", "--headless", "--wayland", "--wayland-display", "auto-gnome",
                "--virtual-monitor", f"{SCREEN[0]}x{SCREEN[1]}", "--", *recording]

    try:
        with CompositorSession("mutter", command, ("DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY",
                                                   "DBUS_SESSION_BUS_ADDRESS"), "mutter.log",
                               {"GSETTINGS_BACKEND": "keyfile"}, ask=quit_mutter
                               ) as desktop_session:
            mutter, desktop = desktop_session.compositor, desktop_session.desktop
            # Xwayland's displays: the public one and the one for mutter's own services.
            displays += [desktop_session.variables[n] for n in ("DISPLAY", "GNOME_SETUP_DISPLAY")
                         if n in desktop_session.variables]
            print(f"mutter: Wayland {desktop['WAYLAND_DISPLAY']}, Xwayland {desktop['DISPLAY']}")

            app = desktop_session.start_program(args.program, XDG_CURRENT_DESKTOP="GNOME",
                                                XDG_SESSION_DESKTOP="gnome")
            alive = [mutter, app]

            os.environ["XAUTHORITY"] = desktop["XAUTHORITY"]
            conn = xdisplay.Display(desktop["DISPLAY"])
            root = conn.screen().root
            root.change_attributes(event_mask=X.StructureNotifyMask)  # for ping()
            atom = conn.intern_atom
            user = RemoteInput(desktop["DBUS_SESSION_BUS_ADDRESS"])

            windows = ManagedWindows(conn)
            prop, clients, named = windows.prop, windows.clients, windows.named
            client_rect, has_focus = windows.client_rect, windows.has_focus

            def outer_rect(window):
                # The frame's extents are announced after the window is mapped.
                return windows.outer_rect(window) or client_rect(window)

            def settle(window):
                round_trips(conn, window, alive)

            # The program runs through Xwayland: its window is one of mutter's X11 clients.
            main = wait_for(lambda: named("  Auto"), TIMEOUT,
                            "the window '  Auto' among mutter's X11 clients (Xwayland)", alive)
            # mutter 44 and later draw X11 frames in a client of their own (mutter-x11-frames), so
            # a window may be mapped before its frame: until then its client area alone could pass
            # for the outer rectangle.
            wait_for(lambda: prop(main, "_NET_FRAME_EXTENTS"), TIMEOUT, "mutter's frame", alive)
            wait_for(lambda: outer_rect(main) == OUTER, TIMEOUT, f"the outer frame {OUTER}", alive)
            print(f"mutter's frame around the window is {OUTER[2]}x{OUTER[3]} at {OUTER[0]},"
                  f"{OUTER[1]}, title bar {prop(main, '_NET_FRAME_EXTENTS')[2]} px")

            def focus_state():
                focus = conn.get_input_focus().focus
                return (has_focus(main), windows.active(), getattr(focus, "id", focus))

            seen = read_until(focus_state, lambda state: state[0], TIMEOUT, "the focus", alive)
            if not seen[0]:
                # No active window at all is one of the answers to show.
                active = "none" if seen[1] is None else f"{seen[1]:#x}"
                fail(f"the window {main.id:#x} does not have the keyboard focus: active window "
                     f"{active}, X focus {seen[2]:#x}")

            def title_bar(window):
                """mutter's title bar of an X11 window, from its frame window's pixels."""
                frame = window.query_tree().parent
                _, top = prop(window, "_NET_FRAME_EXTENTS")[1:3]
                x, y, width, _ = client_rect(window)
                origin = frame.translate_coords(root, 0, 0)
                image = frame.get_image(x + origin.x, y - top + origin.y, width, top, X.ZPixmap,
                                        0xffffffff)
                return Picture.from_bgrx(width, top, image.data)

            def drawn_bar(window, runs):
                """The window's title bar once it shows this many runs of ink (close button,
                caption): mutter-x11-frames paints a frame after announcing its extents."""
                bar = title_bar(window)
                return bar if len(ink_runs(bar)) >= runs else None

            def dialog(text, what):
                """The dialog with this caption: checks it the way a user sees it."""
                window = wait_for(lambda: named(text), TIMEOUT, what, alive)
                wait_for(lambda: has_focus(window), TIMEOUT, f"{what} to have the keyboard focus",
                         alive)
                keys_reach(window, what)
                # A box fits itself to its caption once shown: its final size is set by the time
                # the program answers from its event loop again.
                settle(window)
                check(prop(window, "WM_TRANSIENT_FOR", Xatom.WINDOW)[0] == main.id
                      and atom("_NET_WM_STATE_MODAL") in prop(window, "_NET_WM_STATE"),
                      f"{what}: modal, transient for the window")
                stacking = [w.id for w in clients("_NET_CLIENT_LIST_STACKING")]
                check(stacking.index(window.id) > stacking.index(main.id),
                      f"{what}: above the window")
                x, y, width, height = outer_rect(window)
                dx, dy = centred((x, y, width, height), (0, 0, *SCREEN))
                # Within the frame's extents: the position is given before the frame is known.
                check(abs(dx) <= 12 and abs(dy) <= 24,
                      f"{what}: {width}x{height} at {x},{y}, centred on the screen "
                      f"(off by {dx:+.0f},{dy:+.0f})")
                actions = {conn.get_atom_name(a) for a in prop(window, "_NET_WM_ALLOWED_ACTIONS")}
                offered = sorted(a for a in actions if "MAXIMIZE" in a or "MINIMIZE" in a)
                check(not offered, f"{what}: no minimise or maximise ({offered or 'none offered'})")
                runs = 2 if text.strip() else 1  # the close button, and the caption if any
                bar = wait_for(lambda: drawn_bar(window, runs), TIMEOUT,
                               f"{what}: its title bar to be drawn", alive)
                whole, detail = title_shown(bar, text, font, button_area(main_bar, 1))
                check(whole, f"{what}: the whole caption shows: {detail}")
                return window

            def closed(window, what):
                wait_for(lambda: window.id not in [w.id for w in clients()], TIMEOUT, what, alive)

            main_bar = wait_for(lambda: drawn_bar(main, 2), TIMEOUT,
                                "mutter's title bar to be drawn", alive)
            font = calibrated_font(main_bar, "Auto", TITLE_FAMILY, button_area(main_bar, 1))
            print(f"mutter's title font, as the window's title shows it: {font}")

            def click_on_window(prompt):
                # mutter may activate the blocked window; typing must still reach the prompt. The
                # pointer first goes to the screen's corner, so the moves are absolute.
                x, y, _, _ = client_rect(main)
                target = (x + BLOCKED_CLICK[0], y + BLOCKED_CLICK[1])
                user.move_by(-SCREEN[0], -SCREEN[1])
                user.move_by(*target)
                user.click()

                def pointer():
                    reply = root.query_pointer()
                    return reply.root_x, reply.root_y

                # Xwayland learns where the pointer is only over a window mutter lets it have:
                # mutter 48 gives none over a window a modal dialog blocks (mutter 43 did). So the
                # click's place is shown by a motion from there onto the prompt, which Xwayland
                # reports; events reach it in order, so once that motion has arrived, so has the
                # click, and mutter has decided about the activation.
                px, py, width, height = client_rect(prompt)
                onto = (px + width // 2, py + height // 2)
                user.move_by(onto[0] - target[0], onto[1] - target[1])

                # Within a pixel: mutter 48 keeps the pointer in fractions of a pixel, and on a busy
                # machine the same moves have ended a pixel apart ((960, 540) for (960, 539)).
                def arrived(at):
                    return abs(at[0] - onto[0]) <= 1 and abs(at[1] - onto[1]) <= 1

                seen = read_until(pointer, arrived, TIMEOUT, "the pointer", alive)
                if not arrived(seen):
                    fail(f"the pointer moved from the click at {target} onto the prompt at {onto} "
                         f"is at {seen} for Xwayland")
                settle(main)
                wait_for(lambda: has_focus(prompt), TIMEOUT,
                         "the prompt to have the keyboard focus after the click on the window",
                         alive)
                keys_reach(prompt, "the prompt after the click on the window")

            # A second connection sees the keys Xwayland delivers to a window (key events, unlike
            # clicks, go to every client that asks for them); ping() drops other events on conn.
            watcher = xdisplay.Display(desktop["DISPLAY"])

            def keys_reach(window, what):
                """Returns once keys typed now reach window. mutter starts a remote desktop
                session's keyboard, and hands Xwayland the keyboard focus, on its own schedule,
                after it has set the X focus: a key sent before then is lost without trace, and
                under load that can be seconds. So Shift, which no widget acts on, is pressed until
                one arrives."""
                watched = watcher.create_resource_object("window", window.id)
                watched.change_attributes(event_mask=X.KeyPressMask)
                watcher.sync()
                deadline = time.monotonic() + TIMEOUT
                presses = 0
                while time.monotonic() < deadline:
                    user.key("Shift")
                    presses += 1
                    pressed = time.monotonic()
                    while time.monotonic() - pressed < 1:
                        while watcher.pending_events():
                            event = watcher.next_event()
                            if event.type == X.KeyPress and event.window.id == window.id:
                                if presses > 1:
                                    print(f"keys reach {what} after {presses} presses of Shift")
                                return
                        for group in alive:
                            group.check_alive(f"keys to reach {what}")
                        select.select([watcher], [], [], 0.1)
                fail(f"timed out after {TIMEOUT} s waiting for keys to reach {what}")

            def focused(what):
                wait_for(lambda: has_focus(main), TIMEOUT, what, alive)
                keys_reach(main, what)

            keys_reach(main, "the window")
            reader = Reader(desktop["DBUS_SESSION_BUS_ADDRESS"], alive)
            work_the_window(user, dialog, closed, focused, click_on_window, reader)

            if args.mode == "screenshot":
                frame = main.query_tree().parent
                x, y, width, height = outer_rect(main)
                origin = frame.translate_coords(root, 0, 0)
                settle(main)
                image = frame.get_image(x + origin.x, y + origin.y, width, height, X.ZPixmap,
                                        0xffffffff)
                with open(os.path.join(args.session, "out", "screenshot.png"), "wb") as file:
                    file.write(Picture.from_bgrx(width, height, image.data).png())

            # What mutter's close button does: _NET_CLOSE_WINDOW, and WM_DELETE_WINDOW to the
            # client.
            from Xlib import protocol

            root.send_event(protocol.event.ClientMessage(
                window=main, client_type=atom("_NET_CLOSE_WINDOW"), data=(32, [X.CurrentTime, 2, 0,
                                                                               0, 0])),
                event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
            conn.flush()
            status = app.wait(TIMEOUT)
            check(status == 0, f"closing the window as mutter does ends the program with status "
                               f"{status}")

            # The user's choice stands: with QT_QPA_PLATFORM=wayland the program is mutter's native
            # client (bare mutter lists no Wayland windows; the client's protocol log names its
            # toplevel), and no X11 window appears.
            protocol_log = log_path("native.log")
            native = desktop_session.start_program(
                args.program, log="native.log", XDG_CURRENT_DESKTOP="GNOME",
                XDG_SESSION_DESKTOP="gnome", QT_QPA_PLATFORM="wayland", WAYLAND_DEBUG="1")

            def toplevel():
                with open(protocol_log, encoding="utf-8", errors="replace") as file:
                    return 'set_app_id("io.github.autoprogramm.Auto")' in file.read()

            wait_for(toplevel, TIMEOUT, "the native toplevel in the client's protocol log",
                     [native])
            check(not clients(), "with QT_QPA_PLATFORM=wayland the window is mutter's native "
                                 "Wayland client, not an X11 one")
            conn.close()
            finish()
            return 0
    except SystemExit:
        show_logs("program.log", "mutter.log")
        raise
    finally:
        remove_x11_leftovers(displays)


if __name__ == "__main__":
    sys.exit(desktopsession.main("gnome.py", session))
