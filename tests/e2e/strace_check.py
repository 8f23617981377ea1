#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The program keeps nothing: no file written, no socket of its own.

Runs the real Auto binary under strace in a private session (its own Xvfb, D-Bus session bus,
home and runtime directory: privatesession.py) through a short series of commands (Erzeugen
"Golf", 50, 6; Tanken 40; Fahren 100; Inspektion; close the window), then reads the trace. Every open for writing or creating, every change to the file system (mkdir, unlink,
rename, ...) and every socket, connect and bind must match an entry of ALLOWED below: the few
things the toolkit itself does on start-up. Anything else fails the check and is printed.

    /usr/bin/python3 tests/e2e/strace_check.py build/release/Auto [--keep TRACEFILE]
"""
import argparse
import os
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from privatesession import (SYSTEM_PATH, Driver, PrivateSession, close_window,  # noqa: E402
                            settle, wait_for, windows_named)

# System calls that create, change or remove something in the file system, and those that open
# a communication endpoint. strace's classes %file and %network hold all of them; %ipc and
# memfd_create add the shared memory the X11 backing store may use.
TRACED = "trace=%file,%network,%ipc,memfd_create"
OPENS = {"open", "openat", "openat2", "creat"}
WRITE_FLAGS = {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND", "O_TMPFILE"}
CHANGES = {
    "mkdir", "mkdirat", "rmdir", "unlink", "unlinkat", "rename", "renameat", "renameat2",
    "link", "linkat", "symlink", "symlinkat", "truncate", "mknod", "mknodat",
    "chmod", "fchmodat", "chown", "lchown", "fchownat", "utime", "utimes", "utimensat",
    "futimesat", "setxattr", "lsetxattr", "removexattr", "lremovexattr",
}
ENDPOINTS = {"socket", "socketpair", "connect", "bind", "listen", "accept", "accept4"}
PROGRAMS = {"execve", "execveat"}
SHARED_MEMORY = {"memfd_create", "shmget", "shmat", "shmdt", "shmctl"}


def bus_endpoint(address):
    """The socket address of a D-Bus address as strace prints it ("@" marks an abstract one)."""
    for part in address.split(";"):
        kind, _, rest = part.partition(":")
        keys = dict(item.partition("=")[::2] for item in rest.split(","))
        if kind == "unix" and "path" in keys:
            return keys["path"]
        if kind == "unix" and "abstract" in keys:
            return "@" + keys["abstract"]
    raise SystemExit(f"cannot read the session bus address {address!r}")


def allowed_calls(program, display_number, session_bus, home, runtime_dir):
    """(system call, pattern for its arguments, why) — the toolkit's own doings, nothing else."""
    x11 = re.escape(f"/tmp/.X11-unix/X{display_number}")
    bus = re.escape(bus_endpoint(session_bus))
    home = re.escape(home)
    runtime = re.escape(runtime_dir)
    return [
        # The traced program itself; any other program started would act on our behalf.
        ("execve", rf'^"{re.escape(program)}", ', "the program itself"),
        # Local stream sockets only; what each one connects to is judged by the entries below.
        ("socket", r"^AF_UNIX, SOCK_STREAM\|SOCK_CLOEXEC(\|SOCK_NONBLOCK)?, 0$",
         "local stream socket (libxcb, libdbus, glibc)"),
        # libxcb connects to the X server of DISPLAY, under the abstract name or the file.
        ("connect", rf'^\d+, \{{sa_family=AF_UNIX, sun_path=@?"{x11}"\}}, \d+$',
         "X11 server of this display (libxcb)"),
        # Qt's accessibility bridge and platform theme use the session bus (the private one).
        ("connect", rf'^\d+, \{{sa_family=AF_UNIX, sun_path=@?"{bus.lstrip("@")}"\}}, \d+$',
         "D-Bus session bus (Qt D-Bus via libdbus)"),
        # QStandardPaths makes sure the session's runtime directory exists (it does: EEXIST);
        # nothing of ours goes into it. As XDG_RUNTIME_DIR is set, Qt does not look the user up
        # (getpwuid, which would ask nscd) to name a directory of its own.
        ("mkdir", rf'^"{runtime}", 0700$', "XDG runtime directory (QStandardPaths)"),
        # fontconfig rewrites its per-user cache when the system's cache is older than the
        # fonts; not on a machine whose cache is current.
        ("open", rf'^"{home}/\.cache/fontconfig/', "fontconfig cache (fontconfig)"),
        ("mkdir", rf'^"{home}/\.cache(/fontconfig)?"', "fontconfig cache directory (fontconfig)"),
        ("rename", rf'^"{home}/\.cache/fontconfig/', "fontconfig cache update (fontconfig)"),
        ("unlink", rf'^"{home}/\.cache/fontconfig/', "fontconfig cache update (fontconfig)"),
        # MIT-SHM: Qt's xcb plugin probes for shared memory with a one-byte System V segment
        # and may share the backing store's pixels through one or an anonymous memory file;
        # none of it is a file.
        ("shmget", r"^IPC_PRIVATE, ", "MIT-SHM segment (Qt xcb)"),
        ("shmat", r"", "MIT-SHM segment (Qt xcb)"),
        ("shmdt", r"", "MIT-SHM segment (Qt xcb)"),
        ("shmctl", r", IPC_RMID", "MIT-SHM segment (Qt xcb)"),
        ("memfd_create", r'^"', "MIT-SHM anonymous memory file (Qt xcb)"),
    ]


LINE = re.compile(r"^(?P<pid>\d+)\s+(?P<call>\w+)\((?P<args>.*)\)\s+=\s+(?P<result>.*)$")
STARTED = re.compile(r"^(?P<call>\w+)\((?P<args>.*?),?\s*$")


def _incomplete(pid, text, result):
    """A call that was entered but whose end the trace does not show: judged by its name and
    the arguments it was entered with, as strace prints them on entry."""
    started = STARTED.match(text)
    if started:
        return pid, started["call"], started["args"], result
    return None, None, f"{pid} {text} {result}", None


def read_trace(path):
    """Yields (pid, call, args, result), with unfinished calls joined to their resumption. A call
    strace saw entered but not ended, because the thread ended with its process meanwhile
    ("<detached ...>", or an unfinished call never resumed), comes with result "?"."""
    pending = {}
    with open(path, encoding="utf-8", errors="replace") as trace:
        for raw in trace:
            line = raw.rstrip("\n")
            unfinished = re.match(r"^(\d+)\s+(.*) <unfinished \.\.\.>$", line)
            if unfinished:
                pending[unfinished.group(1)] = unfinished.group(2)
                continue
            resumed = re.match(r"^(\d+)\s+<\.\.\. \w+ resumed>(.*)$", line)
            if resumed:
                line = f"{resumed.group(1)} {pending.pop(resumed.group(1), '')}{resumed.group(2)}"
            detached = re.match(r"^(\d+)\s+(.*) <detached \.\.\.>$", line)
            if detached:
                yield _incomplete(detached.group(1), detached.group(2), "? <detached ...>")
                continue
            match = LINE.match(line)
            if match:
                yield match["pid"], match["call"], match["args"], match["result"]
            else:  # judged as offending: a call that cannot be read cannot be allowed
                yield None, None, line, None
    for pid, text in pending.items():
        yield _incomplete(pid, text, "? <unfinished ...>")


def first_argument(args):
    if args.startswith("AT_FDCWD, "):
        return args[len("AT_FDCWD, "):]
    return args


def relevant(call, args):
    """Whether a call creates, changes or opens something to be judged."""
    if call in OPENS:
        if call == "creat":
            return True
        # open(path, flags), openat(dirfd, path, flags), openat2(dirfd, path, {flags=...})
        flags = re.search(r'", (?:\{flags=)?([A-Z_|0-9]+)', args)
        return not flags or bool(WRITE_FLAGS & set(flags.group(1).split("|")))
    return call in CHANGES or call in ENDPOINTS or call in PROGRAMS or call in SHARED_MEMORY


def normalise(call, args):
    """The name the allowlist uses, and the arguments without a leading directory fd."""
    names = {"openat": "open", "openat2": "open", "creat": "open", "mkdirat": "mkdir",
             "unlinkat": "unlink", "renameat": "rename", "renameat2": "rename",
             "fchmodat": "chmod"}
    return names.get(call, call), first_argument(args)


def judge(trace_path, allowlist):
    seen = {}
    offending = []
    for pid, call, args, result in read_trace(trace_path):
        if call is None:
            offending.append(f"unreadable trace line: {args}")
            continue
        if not relevant(call, args):
            continue
        name, rest = normalise(call, args)
        for pattern_call, pattern_args, why in allowlist:
            if name == pattern_call and re.search(pattern_args, rest):
                seen.setdefault(why, []).append(f"{call}({args}) = {result}")
                break
        else:
            offending.append(f"[{pid}] {call}({args}) = {result}")
    return seen, offending


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--keep", help="also write the raw trace to this file")
    args = parser.parse_args()
    for tool in ("strace", "Xvfb", "xdotool", "dbus-run-session"):
        if shutil.which(tool, path=SYSTEM_PATH) is None:
            raise SystemExit(f"{tool} is missing")

    program_path = os.path.abspath(args.program)
    with PrivateSession() as session:
        # The program's working directory: it must stay empty but for the trace.
        workdir = os.path.join(session.directory, "work")
        os.mkdir(workdir)
        trace_path = os.path.join(workdir, "trace")
        program = session.start(
            "strace", ["strace", "-f", "-qq", "-s", "512", "-e", TRACED, "-e", "signal=none",
                       "-o", trace_path, program_path], cwd=workdir)
        conn = session.conn
        alive = [program, *session.servers()]
        window = wait_for(lambda: windows_named(conn, "  Auto"), 60, "the window '  Auto'",
                          alive)[0]
        settle(conn, window, alive)
        driver = Driver(session, window, program)
        driver.command("Erzeugen", "Golf", "50", "6")
        driver.command("Tanken", "40")
        driver.command("Fahren", "100")
        driver.command("Inspektion")
        close_window(conn, window)
        status = program.wait(60)
        print(f"session done, exit status {status}")
        if status != 0:
            return 1
        if args.keep:
            shutil.copyfile(trace_path, args.keep)
        session_bus = session.env["DBUS_SESSION_BUS_ADDRESS"]
        print(f"session bus {session_bus}")

        seen, offending = judge(
            trace_path, allowed_calls(program_path, session.display[1:], session_bus,
                                      session.home, session.runtime_dir))
        # An empty or broken trace would pass vacuously: the X11 connection must be in it.
        if "X11 server of this display (libxcb)" not in seen:
            offending.append("the trace lacks the X11 connection: was the program traced?")
        for why, calls in sorted(seen.items()):
            print(f"allowed ({why}): {len(calls)}")
            for call in calls[:3]:
                print(f"    {call}")
        leftovers = sorted(os.listdir(workdir))
        if leftovers != ["trace"]:
            offending.append(f"files left in the working directory: {leftovers}")
        if offending:
            print(f"{len(offending)} calls outside the allowlist:")
            for call in offending:
                print(f"    {call}")
            return 1
        print("no file written and no socket opened beyond the toolkit's own")
        return 0


if __name__ == "__main__":
    sys.exit(main())
