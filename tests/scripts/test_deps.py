#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""What scripts/deps.sh decides, without touching this machine's packages: it runs with a PATH
on which dpkg, dpkg-query, apt-get, sudo and id are fakes that play a machine of a given state
and record what they are asked to do, and no other program that installs packages or changes
the user is found.

    test_deps.py path/to/scripts/deps.sh
"""
import collections
import json
import os
import subprocess
import sys
import tempfile

# The fakes read the machine's state from the environment: FAKE_ARCH the native architecture,
# FAKE_UID the caller's id, FAKE_INSTALLED lines of "package architecture status" for the
# packages that are not simply installed for the native architecture, as every other is ("none"
# for the architecture: not there at all). Each appends its argument vector to $FAKE_LOG.
# dpkg-query answers -W as dpkg 1.21 does: an unqualified name lists every architecture's
# instance, "name:arch" only that one (and "name:amd64" not a package for all), names it does
# not know on stderr, exit status 1.
FAKES = {
    "dpkg-query": r'''
import os, sys
log(sys.argv)
args = sys.argv[1:]
assert args[0] == "-W" and args[1].startswith("-f="), args
form = args[1][3:].replace("\\n", "\n")
described = {}
for line in os.environ["FAKE_INSTALLED"].splitlines():
    if line.strip():
        described.setdefault(line.split()[0], []).append(line.split())
status = 0
for wanted in args[2:]:
    name, _, arch = wanted.partition(":")
    rows = described.get(name, [(name, os.environ["FAKE_ARCH"], "installed")])
    found = [r for r in rows if r[1] != "none" and (not arch or r[1] == arch)]
    if not found:
        print(f"dpkg-query: no packages found matching {wanted}", file=sys.stderr)
        status = 1
    for package, architecture, state in found:
        sys.stdout.write(form.replace("${Package}", package)
                         .replace("${Architecture}", architecture)
                         .replace("${db:Status-Status}", state))
sys.exit(status)
''',
    "dpkg": r'''
import os, sys
log(sys.argv)
assert sys.argv[1:] == ["--print-architecture"], sys.argv
print(os.environ["FAKE_ARCH"])
''',
    "apt-get": r'''
import os, sys
log(sys.argv)
''',
    "id": r'''
import os, sys
assert sys.argv[1:] == ["-u"], sys.argv
print(os.environ["FAKE_UID"])
''',
    "sudo": r'''
import os, sys
log(sys.argv)
os.environ["FAKE_UID"] = "0"
os.execvp(sys.argv[1], sys.argv[1:])
''',
}
PRELUDE = '''#!/usr/bin/python3
import json, os
def log(argv):
    with open(os.environ["FAKE_LOG"], "a", encoding="utf-8") as file:
        file.write(json.dumps([os.path.basename(argv[0])] + argv[1:]) + "\\n")
'''

# Two packages of the --run profile are packages for all architectures.
ARCH_ALL = ("fonts-liberation2", "qt6-translations-l10n")


def machine(*changes):
    """Every package installed for the native architecture, those of ARCH_ALL as packages for
    all, then the changes: (package, architecture, status) rows replace that package's rows;
    status None makes it unknown."""
    rows = {p: [(p, "all", "installed")] for p in ARCH_ALL}
    replaced = set()
    for package, architecture, status in changes:
        if package not in replaced:
            rows[package] = []
            replaced.add(package)
        rows[package].append((package, architecture, status) if status
                             else (package, "none", "none"))
    return "\n".join(" ".join(row) for package in rows.values() for row in package)


QT_ON_THREE = machine(("qt6-base-dev", "amd64", "installed"), ("qt6-base-dev", "i386", "installed"),
                      ("qt6-base-dev", "arm64", "installed"))
INSTALL = ["apt-get", "install", "-y", "-qq", "-o", "DPkg::Lock::Timeout=600",
           "--no-install-recommends"]
UPDATE = ["apt-get", "update", "-qq"]
ENV = ["env", "DEBIAN_FRONTEND=noninteractive"]

Case = collections.namedtuple(
    "Case", "name arguments machine uid sudo status calls output arch",
    defaults=("0", False, 0, None, "", "amd64"))
# calls: what the fakes other than dpkg-query and dpkg were asked to run, in order (None: not
# looked at); output: a text the output must contain.
CASES = [
    Case("all there: nothing runs, whoever calls", ["--run"], machine(), uid="1000", calls=[]),
    Case("a package installed for three architectures is there", ["--run"], QT_ON_THREE,
         calls=[]),
    Case("missing as root: apt-get for the native architecture, nothing else", ["--run"],
         machine(("libgl-dev", "", None), ("fonts-liberation2", "", None)),
         calls=[UPDATE, INSTALL + ["libgl-dev:amd64", "fonts-liberation2:amd64"]]),
    Case("installed for another architecture only: missing here", ["--run"],
         machine(("qt6-base-dev", "i386", "installed")),
         calls=[UPDATE, INSTALL + ["qt6-base-dev:amd64"]]),
    Case("removed with its configuration kept, or half installed: missing", ["--run"],
         machine(("cmake", "amd64", "config-files"), ("g++", "amd64", "half-installed")),
         calls=[UPDATE, INSTALL + ["cmake:amd64", "g++:amd64"]]),
    Case("another native architecture", ["--run"], machine(("pkg-config", "", None)),
         calls=[UPDATE, INSTALL + ["pkg-config:arm64"]], arch="arm64"),
    Case("named extra packages, one with an architecture of its own",
         ["--run", "x11vnc", "libfoo1:i386"],
         machine(("x11vnc", "", None), ("libfoo1", "amd64", "installed")),
         calls=[UPDATE, INSTALL + ["x11vnc:amd64", "libfoo1:i386"]]),
    Case("a user with sudo: through sudo", ["--run"], machine(("ninja-build", "", None)),
         uid="1000", sudo=True,
         calls=[["sudo"] + ENV + UPDATE, UPDATE,
                ["sudo"] + ENV + INSTALL + ["ninja-build:amd64"], INSTALL + ["ninja-build:amd64"]]),
    Case("a user without sudo: the line to run as root, and failure", ["--run"],
         machine(("ninja-build", "", None), ("qt6-wayland", "", None)), uid="1000", status=1,
         calls=[], output="apt-get install --no-install-recommends ninja-build:amd64 "
                          "qt6-wayland:amd64\n"),
    Case("the test profile asks for more than the run profile", [],
         machine(("libclang-rt-dev", "", None)),
         calls=[UPDATE, INSTALL + ["libclang-rt-dev:amd64"]]),
    Case("the run profile leaves the tests' packages alone", ["--run"],
         machine(("libclang-rt-dev", "", None)), calls=[]),
]


def run(deps, arguments, installed, uid, sudo, arch="amd64", tools=FAKES):
    with tempfile.TemporaryDirectory() as directory:
        bin_dir = os.path.join(directory, "bin")
        os.mkdir(bin_dir)
        for name, body in tools.items():
            if name == "sudo" and not sudo:
                continue
            path = os.path.join(bin_dir, name)
            with open(path, "w", encoding="utf-8") as file:
                file.write(PRELUDE + body)
            os.chmod(path, 0o755)
        # Every other program of the machine, so a change to deps.sh may use any; but none
        # that installs anything or decides who may.
        for system_dir in ("/usr/sbin", "/usr/bin", "/sbin", "/bin"):
            if not os.path.isdir(system_dir):
                continue
            for name in os.listdir(system_dir):
                link = os.path.join(bin_dir, name)
                if not (name in FAKES or name.startswith(("apt", "dpkg", "sudo", "su", "pkexec",
                                                          "doas", "runuser", "setpriv"))
                        or os.path.lexists(link)):
                    os.symlink(os.path.join(system_dir, name), link)
        log = os.path.join(directory, "log")
        open(log, "w", encoding="utf-8").close()
        env = {"PATH": bin_dir, "FAKE_INSTALLED": installed, "FAKE_ARCH": arch,
               "FAKE_UID": uid, "FAKE_LOG": log}
        result = subprocess.run([deps, *arguments], env=env, capture_output=True, text=True,
                                timeout=60)
        with open(log, encoding="utf-8") as file:
            calls = [json.loads(line) for line in file]
        return result, calls


def main():
    deps = sys.argv[1]
    failures = []
    for case in CASES:
        result, calls = run(deps, case.arguments, case.machine, case.uid, case.sudo, case.arch)
        calls = [c for c in calls if c[0] not in ("dpkg-query", "dpkg")]
        output = result.stdout + result.stderr
        problems = []
        if result.returncode != case.status:
            problems.append(f"exit status {result.returncode}, expected {case.status}")
        if case.calls is not None and calls != case.calls:
            problems.append(f"calls {calls}, expected {case.calls}")
        if case.output not in output:
            problems.append(f"output lacks {case.output!r}")
        print(f"{'ok' if not problems else 'FAIL'}: {case.name}")
        if problems:
            failures.append(case.name)
            print("  " + "\n  ".join(problems) + f"\n  output: {output!r}")

    # Without dpkg-query and apt-get: not a Debian-like system; said, and nothing tried.
    tools = {k: v for k, v in FAKES.items() if k not in ("dpkg-query", "apt-get")}
    result, calls = run(deps, ["--run"], machine(), "0", True, tools=tools)
    output = result.stdout + result.stderr
    if result.returncode != 1 or calls or "not a Debian-like system" not in output:
        failures.append("not Debian-like")
        print(f"FAIL: not Debian-like: status {result.returncode}, calls {calls}, {output!r}")
    else:
        print("ok: not Debian-like: said so, exit status 1, nothing run")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
