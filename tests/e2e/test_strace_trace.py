#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""How strace_check.py reads and judges strace's output, on traces as strace writes them when a
machine is busy: calls interleaved between threads, and threads caught mid-call by their
process's end. No program is traced here."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from strace_check import judge  # noqa: E402

ALLOW = [("open", r'^"/home/u/\.cache/fontconfig/', "fontconfig cache"),
         ("connect", r'sun_path="/tmp/\.X11-unix/X1"', "X11 server")]

# (case, trace lines, allowed whys seen, offending calls as they are reported)
CASES = [
    ("a call interleaved with another thread's is joined to its resumption",
     ['7  connect(5, {sa_family=AF_UNIX, sun_path="/tmp/.X11-unix/X1"}, 110 <unfinished ...>',
      '8  openat(AT_FDCWD, "/usr/lib/x.so", O_RDONLY|O_CLOEXEC) = 3',
      '7  <... connect resumed>) = 0'],
     {"X11 server"}, []),
    ("a read caught mid-call by the process's end is no finding",
     ['8  newfstatat(8, "",  <detached ...>',
      '9  recvmsg(3,  <unfinished ...>',
      '9  <... recvmsg resumed>{msg_name=NULL}, 0 <detached ...>'],
     set(), []),
    ("a write caught mid-call is judged by what it was entered with",
     ['7  openat(AT_FDCWD, "/tmp/leak", O_WRONLY|O_CREAT, 0600 <detached ...>'],
     set(), ['[7] openat(AT_FDCWD, "/tmp/leak", O_WRONLY|O_CREAT, 0600) = ? <detached ...>']),
    ("an allowed write caught mid-call stays allowed",
     ['7  openat(AT_FDCWD, "/home/u/.cache/fontconfig/c", O_WRONLY|O_CREAT, 0644 <detached ...>'],
     {"fontconfig cache"}, []),
    ("a call never resumed is still judged",
     ['7  connect(5, {sa_family=AF_UNIX, sun_path="/run/other"}, 110 <unfinished ...>'],
     set(), ['[7] connect(5, {sa_family=AF_UNIX, sun_path="/run/other"}, 110) = ? '
             '<unfinished ...>']),
    ("a line that cannot be read is a finding",
     ['7  something strace never writes'],
     set(), ["unreadable trace line: 7  something strace never writes"]),
]


class TraceReading(unittest.TestCase):
    def test_cases(self):
        for case, lines, allowed, offending in CASES:
            with self.subTest(case), tempfile.NamedTemporaryFile("w", suffix=".trace") as trace:
                trace.write("\n".join(lines) + "\n")
                trace.flush()
                seen, found = judge(trace.name, ALLOW)
                self.assertEqual(set(seen), allowed)
                self.assertEqual(found, offending)


if __name__ == "__main__":
    unittest.main()
