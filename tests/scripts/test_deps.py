#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""What scripts/deps.sh decides, without touching this machine's packages: it runs with a PATH
on which dpkg, dpkg-query, apt-cache, apt-get, sudo and id are fakes that play a machine of a
given state and record what they are asked to do, and no other program that installs packages or
changes the user is found. It runs from a copy of the script beside a fake fetch-boost.sh, which
records that it ran.

    test_deps.py path/to/scripts/deps.sh
"""
import collections
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys
import tempfile

# The fakes read the machine's state from the environment: FAKE_ARCH the native architecture,
# FAKE_UID the caller's id, FAKE_INSTALLED lines of "package architecture status" for the
# packages that are not simply installed for the native architecture, as every other is ("none"
# for the architecture: not there at all). Each appends its argument vector to $FAKE_LOG.
# dpkg-query answers -W as dpkg 1.21 does: an unqualified name lists every architecture's
# instance, "name:arch" only that one (and "name:amd64" not a package for all), names it does
# not know on stderr, exit status 1. apt-cache policy offers every package at version 1.0-1 but
# those in FAKE_CANDIDATES ("package version" lines; version "none": known without a candidate,
# "unknown": not known at all), or in FAKE_CANDIDATES_UPDATED once apt-get update ran, if set.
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
    "apt-cache": r'''
import json, os, sys
log(sys.argv)
assert sys.argv[1:3] == ["policy", "--"] and len(sys.argv) == 4, sys.argv
with open(os.environ["FAKE_LOG"], encoding="utf-8") as file:
    updated = any(json.loads(line)[:2] == ["apt-get", "update"] for line in file)
offered = os.environ["FAKE_CANDIDATES"]
if updated and "FAKE_CANDIDATES_UPDATED" in os.environ:
    offered = os.environ["FAKE_CANDIDATES_UPDATED"]
versions = dict(line.split() for line in offered.splitlines() if line.strip())
package, version = sys.argv[3], versions.get(sys.argv[3], "1.0-1")
if version != "unknown":
    print(f"{package}:\n  Installed: (none)\n"
          f"  Candidate: {'(none)' if version == 'none' else version}\n  Version table:")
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
# -S: the fakes need nothing beyond the standard library, and start in half the time without site.
PRELUDE = '''#!/usr/bin/python3 -S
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


def offered(**versions):
    """FAKE_CANDIDATES from package=version pairs (underscores for dashes)."""
    return "\n".join(f"{p.replace('_', '-')} {v}" for p, v in versions.items())


# What Debian 12 and 13 offer of Boost: 1.74, too old for the core, and 1.83.
BOOKWORM = offered(libboost_dev="1.74.0.3")
TRIXIE = offered(libboost_dev="1.83.0.2+b2")
NO_LISTS = offered(libboost_dev="unknown", libgl_dev="unknown", ninja_build="unknown")
NO_BOOST = ("libboost-dev", "", None)
QT_ON_THREE = machine(("qt6-base-dev", "amd64", "installed"), ("qt6-base-dev", "i386", "installed"),
                      ("qt6-base-dev", "arm64", "installed"))
INSTALL = ["apt-get", "install", "-y", "-qq", "-o", "DPkg::Lock::Timeout=600",
           "--no-install-recommends"]
UPDATE = ["apt-get", "update", "-qq"]
ENV = ["env", "DEBIAN_FRONTEND=noninteractive"]

FETCH = ["fetch-boost.sh"]

Case = collections.namedtuple(
    "Case", "name arguments machine uid sudo status calls output arch offered updated fetch",
    defaults=("0", False, 0, None, "", "amd64", BOOKWORM, None, True))
# calls: what the fakes other than dpkg-query, dpkg and apt-cache were asked to run, in order
# (None: not looked at), followed by fetch-boost.sh where deps.sh succeeds and fetch is true (a
# profile that builds the core); output: a text the output must contain; offered and updated:
# what apt offers before and after apt-get update.
CASES = [
    Case("all there: nothing runs, whoever calls", ["--run"], machine(), uid="1000", calls=[]),
    Case("a package installed for three architectures is there", ["--run"], QT_ON_THREE,
         calls=[]),
    Case("missing as root: apt-get for the native architecture, nothing else", ["--run"],
         machine(("libgl-dev", "", None), ("fonts-liberation2", "", None),
                 ("fonts-liberation", "", None)),
         calls=[UPDATE, INSTALL + ["libgl-dev:amd64", "fonts-liberation2:amd64"]]),
    Case("installed for another architecture only: missing here", ["--run"],
         machine(("qt6-base-dev", "i386", "installed")),
         calls=[UPDATE, INSTALL + ["qt6-base-dev:amd64"]]),
    Case("removed with its configuration kept, or half installed: missing", ["--run"],
         machine(("cmake", "amd64", "config-files"), ("g++", "amd64", "half-installed")),
         calls=[UPDATE, INSTALL + ["cmake:amd64", "g++:amd64"]]),
    Case("another native architecture", ["--run"], machine(("pkgconf", "", None)),
         calls=[UPDATE, INSTALL + ["pkgconf:arm64"]], arch="arm64"),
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
         machine(("libclang-rt-dev", "", None), ("mmdebstrap", "", None)),
         calls=[UPDATE, INSTALL + ["libclang-rt-dev:amd64", "mmdebstrap:amd64"]]),
    Case("the run profile leaves the tests' packages alone", ["--run"],
         machine(("libclang-rt-dev", "", None), ("mmdebstrap", "", None)), calls=[]),
    # Boost: the system's package where apt offers 1.81 or later, in both profiles; elsewhere
    # fetch-boost.sh alone.
    Case("Boost 1.83 offered: installed", ["--run"], machine(NO_BOOST), offered=TRIXIE,
         calls=[UPDATE, INSTALL + ["libboost-dev:amd64"]]),
    Case("Boost 1.83 offered: installed with the tests' packages", [],
         machine(NO_BOOST, ("strace", "", None)), offered=TRIXIE,
         calls=[UPDATE, INSTALL + ["libboost-dev:amd64", "strace:amd64"]]),
    Case("Boost 1.83 offered and installed: nothing runs", ["--run"], machine(), offered=TRIXIE,
         uid="1000", calls=[]),
    Case("Boost 1.74 offered: not installed", [], machine(NO_BOOST), calls=[]),
    Case("package lists empty: refreshed, then Boost 1.83 found and installed", ["--run"],
         machine(NO_BOOST), offered=NO_LISTS, updated=TRIXIE,
         calls=[UPDATE, INSTALL + ["libboost-dev:amd64"]]),
    Case("package lists empty on Debian 12: refreshed, nothing installed", ["--run"],
         machine(NO_BOOST), offered=NO_LISTS, updated=BOOKWORM, calls=[UPDATE]),
    Case("package lists empty, nothing missing, no sudo: nothing tried", ["--run"],
         machine(NO_BOOST), offered=NO_LISTS, uid="1000", calls=[]),
    # A package renamed by a later release: the first alternative apt offers, unless one is there.
    Case("the first alternative offered is asked for", ["--run"],
         machine(("fonts-liberation2", "", None), ("fonts-liberation", "", None)),
         offered=offered(libboost_dev="1.74.0.3", fonts_liberation2="unknown"),
         calls=[UPDATE, INSTALL + ["fonts-liberation:amd64"]]),
    Case("an alternative without a candidate is passed over", ["--run"],
         machine(("fonts-liberation2", "", None), ("fonts-liberation", "", None)),
         offered=offered(libboost_dev="1.74.0.3", fonts_liberation2="none"),
         calls=[UPDATE, INSTALL + ["fonts-liberation:amd64"]]),
    Case("the earlier alternative wins when both are offered", ["--run"],
         machine(("fonts-liberation2", "", None), ("fonts-liberation", "", None)),
         calls=[UPDATE, INSTALL + ["fonts-liberation2:amd64"]]),
    Case("a later alternative already there: nothing runs", ["--run"],
         machine(("fonts-liberation2", "", None), ("fonts-liberation", "all", "installed")),
         calls=[]),
    Case("no alternative offered: the first, for apt-get to refuse", ["--run"],
         machine(("fonts-liberation2", "", None), ("fonts-liberation", "", None)),
         offered=offered(libboost_dev="1.74.0.3", fonts_liberation2="none",
                         fonts_liberation="unknown"),
         calls=[UPDATE, INSTALL + ["fonts-liberation2:amd64"]]),
]
# The profiles: a machine that lacks one package of each group the stages draw on, and what each
# stage must then ask for (in apt's order). A stage that lacks one of these cannot run; one that
# asks for more brings a contributor packages it never uses (the quick stage no desktop, the fuzz
# stage no Qt).
BUILD, QT, QT_RUN = "ninja-build", "libgl-dev", "qt6-qpa-plugins"
GMP, BENCH, GTEST_SOURCES = "libgmp-dev", "libbenchmark-dev", "googletest"
X11, SWAY, MUTTER, VNC, STRACE = "xdotool", "sway", "mutter", "x11vnc", "strace"
ATSPI, ORCA, LINTIAN, WINE = "python3-pyatspi", "orca", "lintian", "wine64"
MINGW = "g++-mingw-w64-x86-64-posix"
QEMU, CLANG_RT, MMDEBSTRAP = "qemu-user-static", "libclang-rt-dev", "mmdebstrap"
ONE_OF_EACH = [BUILD, QT, QT_RUN, GMP, BENCH, GTEST_SOURCES, X11, SWAY, MUTTER, VNC, STRACE, ATSPI,
               ORCA, LINTIAN, MINGW, WINE, QEMU, CLANG_RT, MMDEBSTRAP]
LACKING_ONE_OF_EACH = machine(*((p, "", None) for p in ONE_OF_EACH))
SUITE = [BUILD, QT, QT_RUN, GMP, BENCH, X11, SWAY, MUTTER, VNC, STRACE, ATSPI, ORCA]
for stages, wanted in [
        (["run"], [BUILD, QT, QT_RUN]),
        (["core"], [BUILD, GMP]),
        (["quick"], [BUILD, QT, QT_RUN, GMP, BENCH]),
        (["release"], SUITE),
        (["sanitizers"], SUITE),
        (["windows"], [BUILD, QT, QT_RUN, GTEST_SOURCES, X11, MINGW, WINE]),
        (["qt-mingw"], [BUILD, QT, MINGW]),
        (["cross"], [BUILD, QT, QT_RUN, GTEST_SOURCES, X11, ATSPI, LINTIAN, QEMU]),
        (["fuzz"], [BUILD, CLANG_RT]),
        (["package"], [BUILD, QT, QT_RUN, X11, LINTIAN]),
        (["debian13"], [MMDEBSTRAP]),
        (["quick", "package"], [BUILD, QT, QT_RUN, GMP, BENCH, X11, LINTIAN]),
        (["package", "quick"], [BUILD, QT, QT_RUN, GMP, BENCH, X11, LINTIAN]),
        (["fuzz", "windows"], [BUILD, QT, QT_RUN, GTEST_SOURCES, X11, MINGW, WINE, CLANG_RT])]:
    CASES.append(Case(f"stage {' and '.join(stages)}: {', '.join(wanted)}",
                      [a for stage in stages for a in ("--stage", stage)], LACKING_ONE_OF_EACH,
                      calls=[UPDATE, INSTALL + [f"{p}:amd64" for p in wanted]],
                      fetch=stages not in (["debian13"], ["qt-mingw"])))
CASES += [
    Case("every stage together: --test", ["--test"], LACKING_ONE_OF_EACH,
         calls=[UPDATE, INSTALL + [f"{p}:amd64" for p in ONE_OF_EACH]]),
    Case("no profile named: every stage", [], LACKING_ONE_OF_EACH,
         calls=[UPDATE, INSTALL + [f"{p}:amd64" for p in ONE_OF_EACH]]),
    Case("a stage with extra packages", ["--stage", "fuzz", "x11vnc"], LACKING_ONE_OF_EACH,
         calls=[UPDATE, INSTALL + [f"{p}:amd64" for p in (BUILD, CLANG_RT, VNC)]]),
    # The debian13 stage builds nothing here: no Boost, and stale lists are not refreshed for it.
    Case("debian13 alone: Boost 1.83 offered, not installed", ["--stage", "debian13"],
         machine(NO_BOOST), offered=TRIXIE, calls=[], fetch=False),
    Case("debian13 alone: lists too stale to tell Boost are left alone", ["--stage", "debian13"],
         machine(NO_BOOST), offered=NO_LISTS, calls=[], fetch=False),
    Case("an unknown stage: said, and nothing run", ["--stage", "relase"], LACKING_ONE_OF_EACH,
         status=2, calls=[], output="--stage takes one of: quick release"),
    Case("--stage without a name: said, and nothing run", ["--stage"], LACKING_ONE_OF_EACH,
         status=2, calls=[], output="--stage takes one of"),
    Case("--list: the names, alternatives as written, nothing asked or run",
         ["--list", "--stage", "fuzz", "--stage", "run"], LACKING_ONE_OF_EACH, calls=[],
         fetch=False, output="cmake\nninja-build\ng++\npkgconf\nqt6-base-dev\nqt6-base-dev-tools\n"
                             "libgl-dev\nfonts-liberation2|fonts-liberation\nqt6-translations-l10n\n"
                             "qt6-qpa-plugins\nqt6-wayland\nclang\nlibclang-rt-dev\n"),
]
# Boost's version as apt writes it, compared as numbers: (candidate, installed by deps.sh). No
# candidate at all means lists too stale to tell: they are refreshed first.
for version, installed in [("1.81.0-1", True), ("1:1.81.0", True), ("2.0.0", True),
                           ("1.80.0-5", False), ("1.9.0", False), ("0.99", False),
                           ("none", False), ("unknown", False)]:
    CASES.append(Case(f"libboost-dev offered at {version}: {'' if installed else 'not '}installed",
                      ["--run"], machine(NO_BOOST), offered=offered(libboost_dev=version),
                      calls=[UPDATE, INSTALL + ["libboost-dev:amd64"]] if installed
                      else [UPDATE] if version in ("none", "unknown") else []))


def system_programs(directory):
    """A directory of links to every other program of the machine, so a change to deps.sh may
    use any; but none that installs anything or decides who may. Made once, as it is large."""
    for system_dir in ("/usr/sbin", "/usr/bin", "/sbin", "/bin"):
        if not os.path.isdir(system_dir):
            continue
        for name in os.listdir(system_dir):
            link = os.path.join(directory, name)
            if not (name in FAKES or name.startswith(("apt", "dpkg", "sudo", "su", "pkexec",
                                                      "doas", "runuser", "setpriv"))
                    or os.path.lexists(link)):
                os.symlink(os.path.join(system_dir, name), link)


def run(deps, system, arguments, installed, uid, sudo, arch="amd64", tools=FAKES,
        candidates=BOOKWORM, updated=None):
    with tempfile.TemporaryDirectory() as directory:
        bin_dir = os.path.join(directory, "bin")
        os.mkdir(bin_dir)
        scripts = os.path.join(directory, "scripts")
        os.mkdir(scripts)
        shutil.copy(deps, scripts)
        deps = os.path.join(scripts, os.path.basename(deps))
        with open(os.path.join(scripts, "fetch-boost.sh"), "w", encoding="utf-8") as file:
            file.write(PRELUDE + "import sys\nlog(sys.argv)\nprint('/usr/include')\n")
        os.chmod(os.path.join(scripts, "fetch-boost.sh"), 0o755)
        for name, body in tools.items():
            if name == "sudo" and not sudo:
                continue
            path = os.path.join(bin_dir, name)
            with open(path, "w", encoding="utf-8") as file:
                file.write(PRELUDE + body)
            os.chmod(path, 0o755)
        log = os.path.join(directory, "log")
        open(log, "w", encoding="utf-8").close()
        env = {"PATH": bin_dir + ":" + system, "FAKE_INSTALLED": installed, "FAKE_ARCH": arch,
               "FAKE_UID": uid, "FAKE_LOG": log, "FAKE_CANDIDATES": candidates}
        if updated is not None:
            env["FAKE_CANDIDATES_UPDATED"] = updated
        result = subprocess.run([deps, *arguments], env=env, capture_output=True, text=True,
                                timeout=60)
        with open(log, encoding="utf-8") as file:
            calls = [json.loads(line) for line in file]
        return result, calls


def check(deps, system, case):
    """The problems of one case, and its output."""
    result, calls = run(deps, system, case.arguments, case.machine, case.uid, case.sudo,
                        case.arch, candidates=case.offered, updated=case.updated)
    calls = [c for c in calls if c[0] not in ("dpkg-query", "dpkg", "apt-cache")]
    expected = case.calls
    if expected is not None and case.status == 0 and case.fetch:
        expected = expected + [FETCH]
    output = result.stdout + result.stderr
    problems = []
    if result.returncode != case.status:
        problems.append(f"exit status {result.returncode}, expected {case.status}")
    if expected is not None and calls != expected:
        problems.append(f"calls {calls}, expected {expected}")
    if case.output not in output:
        problems.append(f"output lacks {case.output!r}")
    return problems, output


def main():
    deps = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as system:
        system_programs(system)
        # The cases wait on their processes mostly: a few at a time.
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            checked = pool.map(lambda case: check(deps, system, case), CASES)
            for case, (problems, output) in zip(CASES, checked):
                print(f"{'ok' if not problems else 'FAIL'}: {case.name}")
                if problems:
                    failures.append(case.name)
                    print("  " + "\n  ".join(problems) + f"\n  output: {output!r}")
        failures += not_debian_like(deps, system)
    return 1 if failures else 0


def not_debian_like(deps, system):
    # Without dpkg-query and apt-get: not a Debian-like system; said, and nothing tried.
    tools = {k: v for k, v in FAKES.items() if k not in ("dpkg-query", "apt-get", "apt-cache")}
    result, calls = run(deps, system, ["--run"], machine(), "0", True, tools=tools)
    output = result.stdout + result.stderr
    if result.returncode != 1 or calls or "not a Debian-like system" not in output:
        print(f"FAIL: not Debian-like: status {result.returncode}, calls {calls}, {output!r}")
        return ["not Debian-like"]
    print("ok: not Debian-like: said so, exit status 1, nothing run")
    return []


if __name__ == "__main__":
    sys.exit(main())
