#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Only the user who starts the headless ./run.sh gets at the program, and it leaves nothing behind.

Starts ./run.sh without a display, with the built binary (AUTO_RUN_PROGRAM), in a clean
environment: its own XDG_RUNTIME_DIR and HOME, its own D-Bus session. While it runs:
- the VNC server listens on loopback addresses only;
- its handshake offers VNC authentication and never security type 1 (None);
- the password printed for this run is accepted, a wrong one refused;
- the password file and the display cookie are private (0600) in the runtime directory;
- the virtual X display refuses a client without the cookie.
Then the session is ended, once as a user does (the window manager's WM_DELETE_WINDOW to the
window, which must be managed, so that a VNC user has a title bar to close it) and once by
stopping run.sh (SIGTERM), and every process it reported (run.sh, Xvfb, Openbox, x11vnc, the
program)
must be gone, with its password file and cookie.

    /usr/bin/python3 tests/e2e/vnc_access.py ./run.sh build/release/Auto
"""
import ipaddress
import os
import selectors
import signal
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import LOCALE, SYSTEM_PATH, check, fail, finish, read_until, wait_for  # noqa: E402
from privatesession import close_window, managed_window  # noqa: E402

from Xlib import display as xdisplay  # noqa: E402

SECURITY_NONE, SECURITY_VNC_AUTH = 1, 2
SESSION_PIDS = ("run_pid", "xvfb_pid", "wm_pid", "x11vnc_pid", "program_pid")


def start_session(run_sh, program, workdir):
    """run.sh in its own D-Bus session and process group; returns it and its vnc-session line."""
    runtime_dir = os.path.join(workdir, "runtime")
    os.mkdir(runtime_dir, 0o700)
    env = {
        "PATH": SYSTEM_PATH,
        "HOME": workdir,
        "LANG": LOCALE,
        "LC_ALL": LOCALE,
        "XDG_RUNTIME_DIR": runtime_dir,
        "AUTO_RUN_PROGRAM": program,
    }
    process = subprocess.Popen(["dbus-run-session", "--", run_sh], env=env,
                               stdout=subprocess.PIPE, start_new_session=True)
    selector = selectors.DefaultSelector()
    selector.register(process.stdout, selectors.EVENT_READ)
    deadline = time.monotonic() + 60
    pending = b""
    while time.monotonic() < deadline:
        if not selector.select(timeout=0.5):
            continue
        chunk = os.read(process.stdout.fileno(), 4096)
        if not chunk:
            break
        pending += chunk
        *lines, pending = pending.split(b"\n")
        for line in lines:
            print(f"run.sh: {line.decode(errors='replace')}")
            words = line.decode(errors='replace').split()
            if words and words[0] == "vnc-session":
                info = dict(word.split("=", 1) for word in words[1:])
                return process, info, runtime_dir
    fail("run.sh printed no vnc-session line")


def start_time(pid):
    """The kernel's start time of a process, to tell it from a later one with the same number."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except FileNotFoundError:
        return None
    return None if fields[0] == "Z" else fields[19]


def listening_addresses(port):
    """Local addresses of the TCP sockets listening on `port`, as hex from /proc/net."""
    found = []
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        with open(table) as f:
            for row in f.readlines()[1:]:
                local, state = row.split()[1], row.split()[3]
                address, local_port = local.split(":")
                if state == "0A" and int(local_port, 16) == port:
                    found.append(address)
    return found


def is_loopback(hex_address):
    """/proc/net prints an address as 32-bit words, each in the host's byte order."""
    words = (int(hex_address[i:i + 8], 16) for i in range(0, len(hex_address), 8))
    address = ipaddress.ip_address(b"".join(word.to_bytes(4, sys.byteorder) for word in words))
    mapped = getattr(address, "ipv4_mapped", None)
    return address.is_loopback or bool(mapped and mapped.is_loopback)


def receive(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise ConnectionError(f"connection closed after {len(data)} of {count} bytes")
        data += chunk
    return data


def handshake(port):
    """Connects as a VNC viewer; returns the socket, the protocol version and the security types."""
    sock = socket.create_connection(("127.0.0.1", port), timeout=10)
    version = receive(sock, 12)
    if not (version.startswith(b"RFB 003.00") and version.endswith(b"\n")):
        fail(f"not an RFB greeting: {version!r}")
    sock.sendall(version)
    if int(version[8:11]) >= 7:
        types = list(receive(sock, receive(sock, 1)[0]))
    else:  # 3.3: the server alone decides
        types = [struct.unpack(">I", receive(sock, 4))[0]]
    return sock, version, types


def des_encrypt(key, data):
    """DES in ECB mode through openssl (x11vnc depends on it); the standard library has no DES."""
    for providers in (["-provider", "legacy", "-provider", "default"], []):
        result = subprocess.run(["openssl", "enc", "-des-ecb", "-nopad", "-K", key.hex(),
                                 *providers], input=data, capture_output=True)
        if result.returncode == 0 and len(result.stdout) == len(data):
            return result.stdout
    fail("openssl cannot encrypt with DES")


def vnc_login(port, password):
    """VNC authentication with `password`: the server's result and, when it let us in, the
    framebuffer size it serves."""
    sock, version, types = handshake(port)
    with sock:
        if int(version[8:11]) >= 7:
            sock.sendall(bytes([SECURITY_VNC_AUTH]))
        challenge = receive(sock, 16)
        # The key is the password, cut or padded to 8 bytes, each byte's bits in reverse order.
        key = bytes(int(f"{byte:08b}"[::-1], 2) for byte in password.encode()[:8].ljust(8, b"\0"))
        sock.sendall(des_encrypt(key, challenge))
        result = struct.unpack(">I", receive(sock, 4))[0]
        if result != 0:
            return result, None
        sock.sendall(b"\x01")  # ClientInit: share the desktop
        width, height = struct.unpack(">HH", receive(sock, 4))
        return result, (width, height)


def x_client_without_cookie(display_name, workdir):
    """Exit status of an X client that holds no cookie for the display."""
    empty = os.path.join(workdir, "no-cookie")
    open(empty, "wb").close()
    env = {"PATH": SYSTEM_PATH, "XAUTHORITY": empty, "HOME": workdir}
    return subprocess.run(["xdpyinfo", "-display", display_name], env=env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode


def local_cookie_file(xauthority, display_name, workdir):
    """The display's cookie as a FamilyLocal entry for this host: run.sh writes a wildcard entry,
    which libXau reads but python-xlib does not."""
    with open(xauthority, "rb") as f:
        raw = f.read()
    fields, offset = [], 2
    for _ in range(4):
        (length,) = struct.unpack(">H", raw[offset:offset + 2])
        fields.append(raw[offset + 2:offset + 2 + length])
        offset += 2 + length
    name, cookie = fields[2], fields[3]
    host = socket.gethostname().encode()
    number = display_name.lstrip(":").split(".")[0].encode()
    entry = struct.pack(">H", 256)
    for field in (host, number, name, cookie):
        entry += struct.pack(">H", len(field)) + field
    path = os.path.join(workdir, "local-cookie")
    with open(path, "wb") as f:
        f.write(entry)
    return path


def check_running(info, runtime_dir, workdir):
    """What a local user other than the owner could reach while the session runs."""
    port = int(info["port"])

    addresses = listening_addresses(port)
    check(addresses and all(is_loopback(address) for address in addresses),
          f"port {port} listens on loopback only: {addresses or 'nothing'}")

    sock, version, types = handshake(port)
    sock.close()
    print(f"{version.decode().strip()}, security types {types}")
    check(SECURITY_NONE not in types, "the VNC server lets no viewer in without authentication")
    if check(SECURITY_VNC_AUTH in types, "the VNC server offers VNC authentication"):
        result, size = vnc_login(port, info["password"])
        check(result == 0 and size == (1024, 768),
              f"the printed password opens the 1024x768 desktop: result {result}, "
              f"framebuffer {size}")
        wrong = info["password"][::-1] if info["password"] != info["password"][::-1] else "wrong"
        result, _ = vnc_login(port, wrong)
        check(result != 0, f"a wrong password is refused: result {result}")

    for key in ("passwd_file", "xauthority"):
        path = info[key]
        mode = stat.S_IMODE(os.stat(path).st_mode)
        check(mode == 0o600 and os.stat(path).st_uid == os.getuid(),
              f"{key} {path} is 0600 of this user: {mode:04o}")
        check(os.path.commonpath([path, runtime_dir]) == runtime_dir,
              f"{key} {path} is inside the runtime directory {runtime_dir}")
        directory_mode = stat.S_IMODE(os.stat(os.path.dirname(path)).st_mode)
        check(directory_mode == 0o700,
              f"{os.path.dirname(path)} is 0700: {directory_mode:04o}")

    status = x_client_without_cookie(info["display"], workdir)
    check(status != 0, f"the display {info['display']} takes no client without its cookie: "
                       f"xdpyinfo's exit status {status}")


def close_by_window(info, workdir, _process):
    os.environ["XAUTHORITY"] = local_cookie_file(info["xauthority"], info["display"], workdir)
    conn = xdisplay.Display(info["display"])
    window = wait_for(lambda: managed_window(conn, "  Auto"), 20,
                      "the window '  Auto' managed by the window manager")
    close_window(conn, window)
    # A round trip, so the server has handled the message before the connection goes: closed
    # right after the write, it was now and then lost while x11vnc was serving the display.
    conn.sync()
    conn.close()


def stop_run_sh(info, _workdir, _process):
    os.kill(int(info["run_pid"]), signal.SIGTERM)


# How a session ends, and the exit status run.sh then has.
ENDINGS = [
    ("the window is closed", close_by_window, 0),
    ("run.sh gets SIGTERM", stop_run_sh, 128 + signal.SIGTERM),
]


def session(run_sh, program, ending, expected_status):
    with tempfile.TemporaryDirectory(prefix="vnc-access-") as workdir:
        process, info, runtime_dir = start_session(run_sh, program, workdir)
        try:
            started = {key: start_time(int(info[key])) for key in SESSION_PIDS}
            for key, begun in started.items():
                check(begun is not None, f"{key} {info[key]} is running")
            check_running(info, runtime_dir, workdir)

            ending(info, workdir, process)
            status = process.wait(timeout=30)
            check(status == expected_status,
                  f"run.sh ends with status {expected_status}: {status}")
            for key, begun in started.items():
                pid = int(info[key])
                ended = read_until(lambda: begun is None or start_time(pid) != begun,
                                   bool, 10, f"{key} {pid} to end")
                check(ended, f"{key} {pid} has ended")
            for key in ("passwd_file", "xauthority"):
                check(not os.path.exists(info[key]), f"{key} {info[key]} is removed")
            left = os.listdir(runtime_dir)
            check(not any(name.startswith("auto-vnc.") for name in left),
                  f"run.sh leaves no directory in {runtime_dir}: {left}")
        finally:
            # Whatever of the session's process group is left, run.sh itself or what it failed
            # to end; the group exists as long as a member does.
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            process.wait()


def main():
    run_sh, program = (os.path.abspath(arg) for arg in sys.argv[1:3])
    for name, ending, expected_status in ENDINGS:
        print(f"--- {name}")
        session(run_sh, program, ending, expected_status)
    finish()
    return 0


if __name__ == "__main__":
    sys.exit(main())
