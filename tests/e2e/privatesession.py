# SPDX-License-Identifier: MIT
"""A private desktop for the end-to-end tests of the real binary, and how they wait on it.

Nothing is taken from the caller's environment: each session has its own X server (Xvfb on a
display it picks itself), its own D-Bus session bus (dbus-run-session), a fresh home and runtime
directory (mode 0700) and German regional settings. Only the sanitizer options of the test run
itself are passed on. Without a session bus of its own the program would fall back to D-Bus
autolaunch (dbus-launch), which either leaves a bus daemon behind or, when dbus-launch is not
installed, leaks libdbus's error buffer; with the caller's bus it would talk to the caller's
desktop.

Processes, waits and checks are the harness's (harness.py); "the program has done everything
the last input caused" is a round trip through its event loop: see settle().
"""
import itertools
import os
import select
import shlex
import shutil
import subprocess
import tempfile
import time

from Xlib import X, Xatom, display as xdisplay, error as xerror, protocol

# What the scripts of the X11 sessions take from here is the harness's.
from harness import (LOCALE, PASSED_ON, SYSTEM_PATH, ProcessGroup, Session,  # noqa: F401
                     check, fail, outliving, read_line, wait_for)


def qt_version(program):
    """The (major, minor) version of the Qt Core library the program loads, read through ldd."""
    listing = subprocess.run(["ldd", program], capture_output=True, text=True, check=True).stdout
    for line in listing.splitlines():
        name, _, path = line.strip().partition(" => ")
        if name.startswith("libQt6Core.so"):
            # libQt6Core.so.6 is a link to the file named for the whole version.
            version = os.path.realpath(path.split()[0]).rpartition(".so.")[2].split(".")
            return int(version[0]), int(version[1])
    raise RuntimeError(f"{program} loads no libQt6Core:\n{listing}")


def announcements_are_events(program):
    """Whether the program tells a screen reader what changed through Qt's announcement events
    (Qt 6.8 and later) rather than a hidden notification it shows (before 6.8)."""
    return qt_version(program) >= (6, 8)


def start_xvfb(screen, env):
    """Xvfb on a display number it picks itself (-displayfd), so parallel tests never race.
    It writes the number only once it accepts connections.

    Without key repeat (-r): xdotool presses and releases a key in two requests, and on a busy
    machine the release can come after the repeat delay; the server would then repeat the key,
    and a repeated Return answers the prompt it has just opened."""
    read_end, write_end = os.pipe()
    xvfb = ProcessGroup("Xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen,
                                 "-nolisten", "tcp", "-r"],
                        pass_fds=(write_end,), env=env, stdout=subprocess.DEVNULL,
                        stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end, "rb") as pipe:
        number = read_line(pipe, 30)
    if not number:
        xvfb.end()
        fail("Xvfb did not start")
    return xvfb, f":{int(number)}"


class PrivateSession(Session):
    """Xvfb, a D-Bus session bus and fresh directories; env is what its programs get."""

    def __init__(self, screen="1024x768x24"):
        super().__init__()
        self.screen = screen
        self.directory = None
        self.home = None
        self.conn = None

    def _start(self):
        self.directory = tempfile.mkdtemp(prefix="auto-e2e-")
        home = os.path.join(self.directory, "home")
        runtime = os.path.join(self.directory, "runtime")
        os.mkdir(home, 0o700)
        os.mkdir(runtime, 0o700)
        self.home = home  # every process of the session has it (outliving)
        env = {"PATH": SYSTEM_PATH, "HOME": home, "XDG_RUNTIME_DIR": runtime,
               "LANG": LOCALE, "LC_ALL": LOCALE}
        env.update({name: os.environ[name] for name in PASSED_ON if name in os.environ})
        self.xvfb, self.display = start_xvfb(self.screen, env)
        self.groups.append(self.xvfb)
        env["DISPLAY"] = self.display
        self.env = env
        # The bus lives as long as its child, a cat that reads nothing from us: ending the group
        # ends dbus-run-session, its dbus-daemon and whatever the bus started (at-spi).
        self.bus = self.start(
            "dbus-run-session",
            ["dbus-run-session", "--", "sh", "-c",
             'printf "%s\\n" "$DBUS_SESSION_BUS_ADDRESS"; exec cat >/dev/null'],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        address = read_line(self.bus.process.stdout, 30).decode().strip()
        if not address:
            fail(f"dbus-run-session did not start (status {self.bus.exit_status()})")
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.runtime_dir = runtime
        self.conn = xdisplay.Display(self.display)
        # The toolkit sends its answers to pings to the root window for StructureNotify.
        self.conn.screen().root.change_attributes(event_mask=X.StructureNotifyMask)
        self.conn.sync()

    def servers(self):
        """The X server and the bus."""
        return [self.xvfb, self.bus]

    def outliving(self):
        return outliving("HOME", self.home) if self.home else []

    def close(self):
        """Ends what was started, the latest first, and removes the directories."""
        if self.conn is not None:
            self.conn.close()
            self.conn = None
        super().close()
        if self.directory:
            shutil.rmtree(self.directory, ignore_errors=True)
            self.directory = None


def start_openbox(session, timeout=30):
    """openbox on the session's display, once it has started: it runs its --startup command
    right before its event loop, and that is how openbox-session starts a user's programs.

    openbox claims the screen (_NET_SUPPORTING_WM_CHECK) early in its start, and a window mapped
    before the start is over can stay unmanaged: openbox reads the MapRequest into an event queue
    of its own while it starts, but its event loop wakes only for what Xlib has queued, so the
    request waits there until some other X event comes. The start takes a tenth of a second when
    fontconfig's caches are stale, and the program can map its window sooner than that."""
    started = os.path.join(session.directory, "openbox-started")
    wm = session.start("openbox", ["openbox", "--sm-disable", "--startup",
                                   f"touch {shlex.quote(started)}"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for(lambda: os.path.exists(started), timeout, "openbox to start",
             session.servers() + [wm])
    return wm


def window_name(conn, window):
    name = window.get_full_property(conn.intern_atom("_NET_WM_NAME"), 0)
    return name.value.decode("utf-8") if name else window.get_wm_name()


def top_level_windows(conn):
    """The viewable children of the root window (without a window manager: the windows)."""
    found = []
    for window in conn.screen().root.query_tree().children:
        try:
            if window.get_attributes().map_state == X.IsViewable:
                found.append(window)
        except xerror.BadWindow:  # the window went away meanwhile
            continue
    return found


class ManagedWindows:
    """The windows as a window manager or compositor publishes them on the root window
    (EWMH): its client list, their titles, frames and focus."""

    def __init__(self, conn):
        self.conn = conn
        self.root = conn.screen().root
        self.atom = conn.intern_atom

    def prop(self, window, name, kind=X.AnyPropertyType):
        try:
            value = window.get_full_property(self.atom(name), kind)
        except xerror.BadWindow:  # the window went away meanwhile
            return None
        return value.value if value else None

    def clients(self, name="_NET_CLIENT_LIST"):
        """The managed windows, in the order of the list name (_NET_CLIENT_LIST_STACKING: from
        the bottom up)."""
        ids = self.prop(self.root, name) or []
        return [self.conn.create_resource_object("window", i) for i in ids]

    def title(self, window):
        name = self.prop(window, "_NET_WM_NAME")
        return name.decode("utf-8") if name is not None else None

    def named(self, title, transient=None):
        """The managed window titled title (and transient for the window of that id), if any."""
        for client in self.clients():
            if self.title(client) == title and (
                    transient is None or self.transient_for(client) == transient):
                return client
        return None

    def transient_for(self, window):
        value = self.prop(window, "WM_TRANSIENT_FOR", Xatom.WINDOW)
        return value[0] if value else None

    def active(self):
        value = self.prop(self.root, "_NET_ACTIVE_WINDOW")
        return value[0] if value else None

    def has_focus(self, window):
        """The window is the active one and holds the keyboard focus itself or in a child."""
        if self.active() != window.id:
            return False
        focus = self.conn.get_input_focus().focus
        while not isinstance(focus, int) and focus.id not in (0, self.root.id):
            if focus.id == window.id:
                return True
            try:
                focus = focus.query_tree().parent
            except xerror.BadWindow:  # the window went away meanwhile
                return False
        return False

    def extents(self, window):
        value = self.prop(window, "_NET_FRAME_EXTENTS")
        return tuple(value) if value else None  # left, right, top, bottom

    def client_rect(self, window):
        geometry = window.get_geometry()
        origin = window.translate_coords(self.root, 0, 0)
        return (-origin.x, -origin.y, geometry.width, geometry.height)

    def outer_rect(self, window):
        extents = self.extents(window)
        if extents is None:
            return None
        left, right, top, bottom = extents
        x, y, width, height = self.client_rect(window)
        return (x - left, y - top, width + left + right, height + top + bottom)


def managed_window(conn, title):
    """The client window titled `title` in the window manager's list (_NET_CLIENT_LIST), if any:
    under a window manager the windows are no longer the root window's children."""
    return ManagedWindows(conn).named(title)


def windows_named(conn, title):
    found = []
    for window in top_level_windows(conn):
        try:
            if window_name(conn, window) == title:
                found.append(window)
        except xerror.BadWindow:  # the window went away meanwhile
            continue
    return found


def close_window(conn, window):
    """What a window manager sends when the user closes the window."""
    protocols = conn.intern_atom("WM_PROTOCOLS")
    delete = conn.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                         data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(event)
    conn.flush()


def closing_ends(conn, window, program, timeout=30):
    """Closes the window as a window manager does and checks that the program then ends with
    status 0."""
    close_window(conn, window)
    status = program.wait(timeout)
    check(status == 0, f"closing the window ends the program with status {status}")


def focused_window(conn):
    focus = conn.get_input_focus().focus
    return getattr(focus, "id", focus)


_tokens = itertools.count(1)


def ping(conn, window, alive=(), timeout=30):
    """One _NET_WM_PING round trip: the toolkit answers it from the event loop that reads the
    program's X events, by sending it back to the root window, where we listen."""
    protocols = conn.intern_atom("WM_PROTOCOLS")
    net_wm_ping = conn.intern_atom("_NET_WM_PING")
    token = next(_tokens)
    window.send_event(protocol.event.ClientMessage(
        window=window, client_type=protocols, data=(32, [net_wm_ping, token, window.id, 0, 0])))
    conn.flush()
    deadline = time.monotonic() + timeout
    while True:
        while conn.pending_events():
            event = conn.next_event()
            if (event.type == X.ClientMessage and event.client_type == protocols
                    and list(event.data[1][:2]) == [net_wm_ping, token]):
                return
        for group in alive:
            group.check_alive("an answer to _NET_WM_PING")
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            fail("the program did not answer _NET_WM_PING")
        select.select([conn], [], [], min(remaining, 0.5))


def settle(conn, window, alive=()):
    """Returns once the program has done all that the X events it had received before caused.

    Qt reads its X events in one step of its event loop and answers a ping right there; the
    other events read in that step (keys, clicks, exposures) are delivered at the end of the
    same step, and what they post (the repaint of a changed widget) at the start of the next.
    So the answer to a first ping means every earlier event has been read; the answer to a
    second one, sent after that, comes from a later step: by then the earlier events have been
    delivered, a dialog they open is mapped (it is mapped before its own event loop runs, and
    that loop is where the answer would then come from), and the repaint they caused has been
    flushed. The server handles the program's requests in order, so the dialog's map and the
    window's pixels are visible to us once the answer arrives (there is no window manager to
    hold a map back). A timer started by the program is not covered; nothing these tests wait
    for runs on one."""
    ping(conn, window, alive)
    ping(conn, window, alive)


class Driver:
    """Works the main window through its buttons and its dialogs, as a user with a mouse and a
    keyboard does (xdotool), and knows when each step has been handled."""

    # Left column of buttons, from the form's layout (unscaled).
    BUTTONS = {"Erzeugen": (64, 196), "Fahren": (64, 236), "Tanken": (64, 276),
               "Inspektion": (64, 316)}

    def __init__(self, session, window, program, scale=1.0):
        self.session = session
        self.conn = session.conn
        self.window = window
        self.program = program
        self.scale = scale

    def alive(self):
        return [self.program, *self.session.servers()]

    def xdotool(self, *args):
        # xdotool ends with a round trip to the server (XSync in XCloseDisplay): once it
        # returns, the server has handled its input, so the events are in the program's queue.
        self.session.run(["xdotool", *args])

    def settle(self):
        settle(self.conn, self.window, self.alive())

    def dialogs(self):
        return [w for w in top_level_windows(self.conn) if w.id != self.window.id]

    def click(self, button):
        x, y = self.BUTTONS[button]
        self.xdotool("mousemove", "--window", str(self.window.id), str(round(x * self.scale)),
                     str(round(y * self.scale)), "click", "1")

    def next_dialog(self, known, what):
        """Waits for a top-level window that was not there before (a dialog is one, whatever its
        caption) and until it has the keyboard focus, which the toolkit gives it when mapped."""
        dialog = wait_for(lambda: [d for d in self.dialogs() if d.id not in known], 30,
                          f"the dialog for {what}", self.alive())[0]
        wait_for(lambda: focused_window(self.conn) == dialog.id, 30,
                 f"the keyboard focus on the dialog for {what}", self.alive())
        return dialog

    def type_and_enter(self, text):
        # Two runs: "type" takes every further word as text. The first has reached the program's
        # queue before the second starts (see xdotool()), so the keys arrive in order.
        if text:
            self.xdotool("type", "--delay", "20", text)
        self.xdotool("key", "Return")

    def wait_closed(self, dialog, what):
        wait_for(lambda: all(d.id != dialog.id for d in self.dialogs()), 30,
                 f"the dialog for {what} to close", self.alive())

    def command(self, button, *answers, focused=None, message=None):
        """Clicks a button, answers its dialogs in turn and checks that no other dialog follows.
        focused(dialog, index) may wait for more before typing (e.g. through AT-SPI).
        message(what), when given, reads the message box the command must end with; the box is
        then closed with Return and what was read is returned."""
        known = {d.id for d in self.dialogs()}
        if known:
            fail(f"{button}: a dialog is open before the click")
        self.click(button)
        for index, text in enumerate(answers):
            dialog = self.next_dialog(known, repr(text))
            known.add(dialog.id)
            if focused:
                focused(dialog, index)
            self.type_and_enter(text)
            self.wait_closed(dialog, repr(text))
        shown = None
        if message is not None:
            what = f"the message after {button} {' / '.join(answers)}"
            box = self.next_dialog(known, what)
            shown = message(what)
            self.xdotool("key", "Return")
            self.wait_closed(box, what)
        # The last dialog is gone; whatever the command does after it is done once the program
        # has answered from its event loop again. A dialog it opened is mapped by then.
        self.settle()
        unexpected = self.dialogs()
        if unexpected:
            names = [window_name(self.conn, d) for d in unexpected]
            fail(f"{button}: an unexpected dialog is open {names}")
        return shown
