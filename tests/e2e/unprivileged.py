# SPDX-License-Identifier: MIT
"""Runs an end-to-end script's desktop session as an unprivileged account when the tests run as
root: compositors refuse root (wlroots) or should not have it, and a session bus checks that its
clients are its own user.

The account is nobody, which every Debian system has, so nothing is added to the machine. The
session gets a directory of its own under /tmp (so not under a private TMPDIR of the caller),
with a home and a runtime directory that only nobody (and root) can enter, copies of the scripts
and of the program (a build tree under /root is out of nobody's reach), and an empty environment.
Everything runs through setpriv, without supplementary groups or capabilities. The directory is
removed at the end; as the caller, without root, the script runs the same way in a directory of
its own.
"""
import os
import pwd
import shutil
import subprocess
import sys
import tempfile

from harness import PASSED_ON as SANITIZER_OPTIONS, SYSTEM_PATH, ProcessGroup, outliving

SESSION_USER = "nobody"
HERE = os.path.dirname(os.path.abspath(__file__))


def session_ids():
    """(uid, gid) of nobody when running as root, else None (run as the caller)."""
    if os.geteuid() != 0:
        return None
    try:
        nobody = pwd.getpwnam(SESSION_USER)
    except KeyError:
        raise SystemExit(f"no account {SESSION_USER} to run the session as") from None
    return nobody.pw_uid, nobody.pw_gid


def as_user(ids, argv):
    """argv run as ids through setpriv (as they are when ids is None)."""
    if ids is None:
        return list(argv)
    uid, gid = ids
    return ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups", "--inh-caps=-all",
            "--", *argv]


def sanitizer_options(directory):
    """The test run's sanitizer options, for the program only: they are options of the run, not
    of a desktop. A suppression file goes along as a copy in directory, which the session's user
    can read."""
    options = {}
    for name in SANITIZER_OPTIONS:
        if name not in os.environ:
            continue
        parts = []
        for part in os.environ[name].split(":"):
            key, _, value = part.partition("=")
            if key == "suppressions" and value:
                copy = os.path.join(directory, f"{name.lower()}.supp")
                shutil.copy(value, copy)
                os.chmod(copy, 0o644)
                part = f"suppressions={copy}"
            parts.append(part)
        options[name] = ":".join(parts)
    return options


class SessionDirectory:
    """The session's directory: home/ and run/ (mode 0700, owned by the session's user), and
    copies of the e2e scripts and of the program."""

    def __init__(self, prefix, program, ids):
        self.ids = ids
        self.path = tempfile.mkdtemp(prefix=prefix, dir="/tmp" if ids else None)
        try:
            self._fill(program)
        except BaseException:
            self.remove()
            raise

    def _fill(self, program):
        os.chmod(self.path, 0o755)
        self.home = self._private("home")
        self.runtime = self._private("run")
        self.scripts = os.path.join(self.path, "e2e")
        shutil.copytree(HERE, self.scripts, ignore=shutil.ignore_patterns("__pycache__"))
        self.program = os.path.join(self.path, os.path.basename(program))
        # The program needs no file beside itself: its resources are compiled in.
        shutil.copy(program, self.program)
        os.chmod(self.program, 0o755)
        # Where the session writes what the caller takes away (screenshots).
        self.out = self._private("out")

    def _private(self, name):
        path = os.path.join(self.path, name)
        os.mkdir(path, 0o700)
        if self.ids:
            os.chown(path, *self.ids)
        return path

    def sanitizer_options(self):
        return sanitizer_options(self.path)

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


def run_session(script, program, arguments, prefix, timeout):
    """Runs `script --session DIR PROGRAM arguments...` (PROGRAM: the program's copy) as the
    session's user with an empty environment (PATH, HOME, XDG_RUNTIME_DIR and the sanitizer
    options only) and returns its exit status and the directory's out/ files as {name: bytes}.
    The script's process group is ended if it outlives timeout or this process is stopped; a
    process of the session still running after that fails the run."""
    ids = session_ids()
    directory = SessionDirectory(prefix, program, ids)
    group = None
    try:
        env = {"PATH": SYSTEM_PATH, "HOME": directory.home, "XDG_RUNTIME_DIR": directory.runtime,
               **directory.sanitizer_options()}
        argv = as_user(ids, ["env", "-i", *[f"{k}={v}" for k, v in env.items()],
                             "/usr/bin/python3", os.path.join(directory.scripts, script),
                             "--session", directory.path, directory.program, *arguments])
        group = ProcessGroup(script, argv, stdin=subprocess.DEVNULL)
        status = group.wait(timeout)
        if status is None:
            print(f"{script}: no end after {timeout} s", file=sys.stderr)
            status = 1
        outputs = {}
        for name in os.listdir(directory.out):
            with open(os.path.join(directory.out, name), "rb") as file:
                outputs[name] = file.read()
    finally:
        if group is not None:
            group.end()
        directory.remove()
    # What left the script's process group must have ended with the session as well.
    left = outliving("HOME", directory.home)
    if left:
        print(f"{script}: left running after the session, now killed: {left}", file=sys.stderr)
        status = status or 1
    return status, outputs
