# SPDX-License-Identifier: MIT
"""What every end-to-end script of the real binary shares, whatever the desktop: its processes,
how it waits, how it checks, how it fails and how it skips.

Processes: every process, short-lived tools included, is started as the leader of a new process
group (ProcessGroup), and only those groups are ended: SIGTERM to the group (or first a polite
request of the caller's choice), a wait for every member, SIGKILL for what is left after the
grace period, and only then the leader is reaped, so its id (the group's id) cannot be reused
meanwhile.

Waiting: nothing waits by elapsed time. Conditions are polled up to a deadline (wait_for), and
a wait ends at once, with the reason, when a process it depends on has ended.

Checks: check() reports every result and collects the failures; finish() fails the script at
its end with the first failure's text, so the remaining steps still show what else is wrong. A
step that the next ones depend on fails at once instead (fail(), or a wait_for that times out).
A configuration that cannot show what a test needs ends it with skip(), or, where only a part
cannot be shown, records that part with skipped() and lets the rest run: finish() then ends with
exit status SKIPPED, which ctest reports as a skip with the reason (SKIP_RETURN_CODE), never as
a pass.
"""
import os
import select
import signal
import subprocess
import time

SYSTEM_PATH = "/usr/sbin:/usr/bin:/sbin:/bin"
LOCALE = "de_DE.UTF-8"
# Options of the test run, not of a desktop: the sanitizer build reads them.
PASSED_ON = ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")
GRACE = 10  # seconds a process group gets to end on SIGTERM before SIGKILL
POLL = 0.02  # seconds between two looks at a condition that gives no notice
SKIPPED = 77  # the exit status tests/CMakeLists.txt declares as SKIP_RETURN_CODE


def fail(message):
    """Ends the script with message: for a step the following ones cannot do without."""
    raise SystemExit(f"FAIL: {message}")


_failures = []


def check(condition, message):
    """Reports a check; a failed one fails the script at finish(), after the remaining steps."""
    print(f"{'ok' if condition else 'FAIL'}: {message}", flush=True)
    if not condition:
        _failures.append(message)
    return condition


def finish():
    """Fails the script with the first failed check's text, if any failed; else skips it if a
    part could not be shown."""
    if _failures:
        more = f" (and {len(_failures) - 1} more failed check(s) above)" if len(_failures) > 1 \
            else ""
        raise SystemExit(f"FAIL: {_failures[0]}{more}")
    if _skipped:
        skip("; ".join(_skipped))


_skipped = []


def skip(reason):
    """Ends the script as skipped: the configuration cannot show what the test needs."""
    print(f"SKIPPED: {reason}", flush=True)
    raise SystemExit(SKIPPED)


def skipped(reason):
    """Records a part of the test that this configuration cannot show; see finish()."""
    print(f"SKIPPED: {reason}", flush=True)
    _skipped.append(reason)


class ProcessGroup:
    """A child started in a new session, and so the leader of a process group of its own."""

    def __init__(self, name, argv, **popen):
        self.name = name
        self.process = subprocess.Popen(argv, start_new_session=True, **popen)
        self.pid = self.process.pid
        self.pidfd = os.pidfd_open(self.pid)
        self.status = None
        self.ended = False

    def exit_status(self):
        """The leader's exit status (negative: the signal) once it has ended, else None. The
        leader stays unreaped (WNOWAIT), so the group's id stays taken until end()."""
        if self.status is None:
            info = os.waitid(os.P_PID, self.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT)
            if info is not None:
                exited = info.si_code == os.CLD_EXITED
                self.status = info.si_status if exited else -info.si_status
        return self.status

    def check_alive(self, what):
        if self.exit_status() is not None:
            fail(f"{self.name} ended with status {self.status} while waiting for {what}")

    def wait(self, timeout):
        """Waits for the leader to end by itself; its exit status, or None at the deadline."""
        readable, _, _ = select.select([self.pidfd], [], [], timeout)
        return self.exit_status() if readable else None

    def members(self):
        """Processes of this group that still run (zombies excluded), found by group id."""
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
            except OSError:  # ended meanwhile
                continue
            if fields[0] not in "ZX" and int(fields[2]) == self.pid:
                found.append(int(entry))
        return found

    def _gone(self, grace):
        deadline = time.monotonic() + grace
        while self.members() and time.monotonic() < deadline:
            time.sleep(POLL)
        return not self.members()

    def end(self, ask=None):
        """Ends every process of the group and reaps the leader; idempotent. ask(), if given,
        is tried first: a compositor asked to quit removes its sockets and lock files itself."""
        if self.ended:
            return
        self.ended = True
        if ask is not None and self.members():
            ask()
        if ask is None or not self._gone(GRACE):
            for sig in (signal.SIGTERM, signal.SIGKILL):
                try:
                    os.killpg(self.pid, sig)
                except ProcessLookupError:  # only an unreaped leader was left, or nothing
                    pass
                if self._gone(GRACE):
                    break
        self.process.wait()
        os.close(self.pidfd)
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            if stream:
                stream.close()


class Session:
    """A private desktop session, whatever the desktop: the processes it started, each a group
    of its own, ended the latest first when it closes, also when the script is stopped from
    outside; env is what its programs get. A desktop's session class starts its display server
    and bus in _start() and names them in servers(); a test uses any of them the same way:

        with SomeSession(...) as session:
            program = session.start("Auto", [program], ...)
            wait_for(..., alive=[program, *session.servers()])
    """

    def __init__(self):
        self.groups = []
        self._asks = {}
        self.env = {}

    def __enter__(self):
        self.signals = StopSignals().__enter__()
        try:
            self._start()
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, kind=None, *exc):
        self.close()
        self.signals.__exit__()
        left = self.outliving()
        if left:
            message = f"left running after the session, now killed: {left}"
            if kind is None:
                fail(message)
            print(f"FAIL: {message}", flush=True)  # the failure on its way says the rest

    def outliving(self):
        """What the session started and is still running once it has ended, killed: a
        description of each. A session that can tell its processes by their environment
        looks for them here."""
        return []

    def _start(self):
        raise NotImplementedError

    def servers(self):
        """What must stay up while a test waits."""
        raise NotImplementedError

    def start(self, name, argv, ask=None, **popen):
        """A process group of the session, with the session's environment unless popen names
        one; ask(group), if given, is how it is asked to end before it is signalled."""
        popen.setdefault("env", self.env)
        group = ProcessGroup(name, argv, **popen)
        self.groups.append(group)
        if ask is not None:
            self._asks[id(group)] = ask
        return group

    def run(self, argv, timeout=60):
        """A tool run to its end with the session's environment; its output."""
        return run(argv, timeout, env=self.env)

    def close(self):
        """Ends what was started, the latest first."""
        while self.groups:
            group = self.groups.pop()
            ask = self._asks.pop(id(group), None)
            group.end((lambda: ask(group)) if ask else None)


def processes_with(variable, value):
    """The processes (zombies aside) whose environment sets variable to value: what a session
    started, also where it left the session's process groups. Only the caller's own processes
    can be read, or any as root."""
    entry = f"{variable}={value}".encode()
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/environ", "rb") as environ:
                if entry in environ.read().split(b"\0"):
                    found.append(int(name))
        except OSError:  # ended meanwhile, or another user's
            continue
    return found


def outliving(variable, value):
    """The processes whose environment sets variable to value that still run after a grace
    period, killed: a description of each (empty if there were none)."""
    deadline = time.monotonic() + GRACE
    while processes_with(variable, value) and time.monotonic() < deadline:
        time.sleep(POLL)
    left = []
    for pid in processes_with(variable, value):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                left.append(f"{pid} " + cmdline.read().replace(b"\0", b" ").decode().strip())
            os.kill(pid, signal.SIGKILL)
        except OSError:  # ended meanwhile
            continue
    return left


def wait_for(predicate, timeout, what, alive=()):
    """Polls predicate until it returns something true; fails at the deadline, or as soon as
    one of the process groups in alive has ended."""
    deadline = time.monotonic() + timeout
    while True:
        result = predicate()
        if result:
            return result
        for group in alive:
            group.check_alive(what)
        if time.monotonic() > deadline:
            fail(f"timed out after {timeout} s waiting for {what}")
        time.sleep(POLL)


def read_until(read, done, timeout, what, alive=()):
    """Reads until done(reading) holds or the deadline passes, and returns the last reading for
    a check to judge and show: for what comes asynchronously and is then compared whole."""
    deadline = time.monotonic() + timeout
    while True:
        reading = read()
        if done(reading) or time.monotonic() > deadline:
            return reading
        for group in alive:
            group.check_alive(what)
        time.sleep(POLL)


def run(argv, timeout=60, check=True, **popen):
    """A tool run to its end in a process group of its own, ended also when the script is
    stopped meanwhile; its output. Unless check is false, fails with the tool's own error
    output when it does not succeed."""
    group = ProcessGroup(argv[0], argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, **popen)
    try:
        out, err = group.process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        group.end()
        if not check:
            return b""
        fail(f"{' '.join(argv)}: no end after {timeout} s")
    finally:
        # What the tool left behind in its group ends with it.
        group.end()
    if check and group.process.returncode != 0:
        fail(f"{' '.join(argv)}: exit status {group.process.returncode}: "
             f"{err.decode(errors='replace').strip()}")
    return out


def read_line(pipe, timeout):
    """The first line a child writes to pipe; empty if it closes the pipe or the deadline
    passes first."""
    line = b""
    deadline = time.monotonic() + timeout
    while not line.endswith(b"\n"):
        remaining = deadline - time.monotonic()
        if remaining <= 0 or not select.select([pipe], [], [], remaining)[0]:
            return b""
        chunk = pipe.read1(256)
        if not chunk:
            return b""
        line += chunk
    return line


def _stop(sig, _):
    raise SystemExit(f"stopped by signal {sig}")


class StopSignals:
    """Stopped from outside (a test driver's timeout, a terminal closed), a script still ends
    what it started: the signal becomes an exception that unwinds through the with blocks.
    Ctrl-C already does that."""

    def __enter__(self):
        self.handlers = {sig: signal.signal(sig, _stop) for sig in (signal.SIGTERM, signal.SIGHUP)}
        return self

    def __exit__(self, *exc):
        for sig, handler in self.handlers.items():
            signal.signal(sig, handler)


def log_tail(path, size=3000):
    """The end of a log file, for a failure to be understood; empty if there is none."""
    try:
        with open(path, encoding="utf-8", errors="replace") as file:
            return file.read()[-size:]
    except OSError:
        return ""

