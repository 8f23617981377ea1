#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""What scripts/deps.sh does, without touching this machine's packages: it runs with a PATH on
which apt-get, apt-cache, sudo and id are fakes that play a machine of a given state and record
what they are asked to do, and no other program that installs packages or changes the user is
found. It runs from a copy of the script beside a fake fetch-boost.sh, which records that it ran.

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

# The machine the fakes play, read from $FAKE_WORLD (JSON): "arch", the native architecture;
# every package is installed for it at version 1.0, but those in "absent" and libboost-dev
# (neither release installs it by default), and those in "installed" at the version given
# ("name" or "name:arch"); "offered", what the package lists hold (every name at 1.0, but those
# given: a version, or null for a name the lists lack), until apt-get update, after which
# "updated" holds (when given); "recommends", a package's recommendations, which apt installs
# unless told not to; "busy", dpkg locked by another process for a while; "answered", a person
# at the terminal, who answers apt's questions. $FAKE_UID is the caller's id. Each fake appends
# what it was asked to $FAKE_LOG.
#
# apt-get satisfy takes dependencies as Debian writes them ("a|b", "name:arch", "name (>= v)",
# several in one argument with commas) and satisfies each by an installed alternative, else by
# the first alternative the lists offer, as apt does; what it cannot satisfy it names, exit
# status 100. -s prints the plan as apt does ("Inst name (version ...)"), for anybody; without
# -s, as apt does, it needs root, waits for a busy dpkg only when given DPkg::Lock::Timeout, asks
# before installing without -y, and asks debconf's questions without
# DEBIAN_FRONTEND=noninteractive: here each of those fails.
FAKES = {
    "apt-get": r'''
import re, sys
world = load_world()
argv, options, words, i = sys.argv[1:], [], [], 0
while i < len(argv):
    if argv[i] == "-o":
        options.append(argv[i + 1])
        i += 2
        continue
    (options if argv[i].startswith("-") else words).append(argv[i])
    i += 1
command, arguments = words[0], words[1:]
simulate = "-s" in options or "--simulate" in options
real = not simulate
log(sys.argv, real=real, command=command, uid=os.environ["FAKE_UID"],
    frontend=os.environ.get("DEBIAN_FRONTEND"))
def fail(message):
    print(message, file=sys.stderr)
    sys.exit(100)
if real and os.environ["FAKE_UID"] != "0":
    fail("E: Could not open lock file /var/lib/dpkg/lock-frontend - open (13: Permission denied)")
if real and world.get("busy") and "DPkg::Lock::Timeout=600" not in options:
    fail("E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242")
if command == "update":
    sys.exit(0)
assert command == "satisfy", sys.argv

def version_key(version):
    return [int(n) for n in re.findall(r"\d+", version.split(":")[-1])]

def meets(version, operator, wanted):
    if version is None:
        return False
    if operator is None:
        return True
    a, b = version_key(version), version_key(wanted)
    return {">=": a >= b, "<=": a <= b, ">>": a > b, "<<": a < b, "=": a == b}[operator]

plan, unmet = [], []
for dependency in (d.strip() for argument in arguments for d in argument.split(",")):
    choices = []
    for alternative in dependency.split("|"):
        parsed = re.fullmatch(r"\s*([a-z0-9][a-z0-9.+-]*)(?::([a-z0-9-]+))?\s*"
                              r"(?:\(\s*(>=|<=|>>|<<|=)\s*([^)\s]+)\s*\))?\s*", alternative)
        if not parsed:
            fail(f"E: Problem parsing dependency: {dependency}")
        choices.append(parsed.groups())
    if any(meets(installed_version(world, n, a), o, v) for n, a, o, v in choices):
        continue
    offered = [(n, a) for n, a, o, v in choices if meets(offered_version(world, n), o, v)]
    if not offered:
        unmet.append(dependency)
        continue
    name, arch = offered[0]
    plan.append(f"{name}:{arch}" if arch else name)
    if "--no-install-recommends" not in options:
        plan += [r for r in world.get("recommends", {}).get(name, [])
                 if installed_version(world, r, None) is None]
if unmet:
    print("The following packages have unmet dependencies:")
    for dependency in unmet:
        print(f" satisfy:command-line : Depends: {dependency} but it is not installable")
    fail("E: Unable to correct problems, you have held broken packages.")
if simulate:
    for package in plan:
        print(f"Inst {package} (1.0 Debian:12 [{world['arch']}])")
    sys.exit(0)
if plan and "-y" not in options and not world.get("answered"):
    fail("Do you want to continue? [Y/n] Abort.")
if plan and os.environ.get("DEBIAN_FRONTEND") != "noninteractive" and not world.get("answered"):
    fail("debconf: a question was asked, and nobody answered it")
log(["installed"] + plan)
''',
    "apt-cache": r'''
import sys
world = load_world()
log(sys.argv)
assert sys.argv[1] == "show", sys.argv
for name in sys.argv[2:]:
    if offered_version(world, name) is None and installed_version(world, name, None) is None:
        print("E: No packages found", file=sys.stderr)
        sys.exit(100)
    print(f"Package: {name}")
''',
    "id": r'''
import sys
assert sys.argv[1:] == ["-u"], sys.argv
print(os.environ["FAKE_UID"])
''',
    # As sudo's env_reset does: the command gets none of the caller's environment but the fakes'.
    "sudo": r'''
import sys
log(sys.argv)
environment = {k: v for k, v in os.environ.items() if k.startswith("FAKE_") or k == "PATH"}
environment["FAKE_UID"] = "0"
os.execvpe(sys.argv[1], sys.argv[1:], environment)
''',
}
# -S: the fakes need nothing beyond the standard library, and start in half the time without site.
PRELUDE = '''#!/usr/bin/python3 -S
import json, os
def log(argv, **details):
    with open(os.environ["FAKE_LOG"], "a", encoding="utf-8") as file:
        file.write(json.dumps([os.path.basename(argv[0])] + argv[1:] + [details]) + "\\n")
def load_world():
    world = json.loads(os.environ["FAKE_WORLD"])
    with open(os.environ["FAKE_LOG"], encoding="utf-8") as file:
        updated = any(json.loads(line)[-1].get("command") == "update"
                      and json.loads(line)[-1].get("uid") == "0" for line in file)
    if updated and "updated" in world:
        world["offered"] = world["updated"]
    return world
def installed_version(world, name, arch):
    qualified = f"{name}:{arch}" if arch and arch != world["arch"] else name
    if qualified in world.get("installed", {}):
        return world["installed"][qualified]
    if qualified != name or name in world.get("absent", []) or name == "libboost-dev":
        return None
    return "1.0"
def offered_version(world, name):
    return world.get("offered", {}).get(name, "1.0")
'''

# What Debian 12 and 13 offer of Boost: 1.74, too old for the core, and 1.83.
BOOKWORM = {"libboost-dev": "1.74.0.3"}
TRIXIE = {"libboost-dev": "1.83.0.2+b2"}
# Lists never fetched: apt knows only what is installed.
NO_LISTS = {name: None for name in ("libboost-dev", "libgl-dev", "ninja-build", "qt6-wayland",
                                    "fonts-liberation2", "fonts-liberation", "x11vnc")}
BOOST_183 = {"libboost-dev": "1.83.0.2+b2"}


def world(absent=(), offered=None, updated=None, **more):
    state = {"arch": "amd64", "absent": list(absent), "offered": offered or BOOKWORM, **more}
    if updated is not None:
        state["updated"] = updated
    return state


Case = collections.namedtuple(
    "Case", "name arguments world uid sudo status installs updates fetch output asks_apt",
    defaults=("0", False, 0, None, None, None, "", True))
# installs: what apt-get satisfy installed, in any order (None: it was not asked to install
# anything); updates: whether apt-get update ran (None: exactly when something was installed);
# fetch: whether fetch-boost.sh ran (None: where deps.sh succeeds, the profile builds the core
# and apt did not install Boost); output: a text the output must contain; asks_apt false: neither
# apt-get nor apt-cache may be asked anything at all, and fetch-boost.sh does not run.
CASES = [
    Case("all there: nothing installed, whoever calls", ["--run"], world(), uid="1000"),
    Case("all there, as root: no update either", ["--run"], world()),
    Case("missing as root: installed after an update", ["--run"],
         world(absent=["libgl-dev", "qt6-wayland"]), installs=["libgl-dev", "qt6-wayland"]),
    Case("a user with sudo: through sudo, without questions", ["--run"],
         world(absent=["ninja-build"]), uid="1000", sudo=True, installs=["ninja-build"]),
    Case("a user without sudo: what is missing, the line to run as root, failure", ["--run"],
         world(absent=["ninja-build", "qt6-wayland"]), uid="1000", status=1,
         output="missing: ninja-build qt6-wayland"),
    Case("a user without sudo, lists that lack a package: apt's reason, failure",
         ["--run", "x11vnc"], world(offered={**BOOKWORM, "x11vnc": None}, absent=["x11vnc"]),
         uid="1000", status=1, output="Depends: x11vnc but it is not installable"),
    Case("dpkg busy elsewhere: waited for", ["--run"], world(absent=["cmake"], busy=True),
         installs=["cmake"]),
    Case("recommendations left out", ["--run"],
         world(absent=["qt6-base-dev", "qt6-documentation-tools"],
               recommends={"qt6-base-dev": ["qt6-documentation-tools"]}),
         installs=["qt6-base-dev"], output="Installing: qt6-base-dev\n"),
    Case("named extra packages, one for another architecture", ["--run", "x11vnc", "libfoo1:i386"],
         world(absent=["x11vnc"]), installs=["x11vnc", "libfoo1:i386"]),
    Case("an extra package for another architecture already there", ["--run", "libfoo1:i386"],
         world(installed={"libfoo1:i386": "2.0"})),
    Case("a package apt does not know, even after an update: apt's failure", ["--run", "nosuch"],
         world(absent=["nosuch"], offered={**BOOKWORM, "nosuch": None}), status=100,
         updates=True, output="nosuch"),
    Case("the test profile asks for more than the run profile", [],
         world(absent=["libclang-rt-dev", "mmdebstrap"]),
         installs=["libclang-rt-dev", "mmdebstrap"]),
    Case("the run profile leaves the tests' packages alone", ["--run"],
         world(absent=["libclang-rt-dev", "mmdebstrap"])),
    # A package renamed by a later release is given with its successor: apt chooses.
    Case("alternatives: the first offered", ["--run"],
         world(absent=["fonts-liberation2", "fonts-liberation"]), installs=["fonts-liberation2"]),
    Case("alternatives: the later one where the lists lack the first", ["--run"],
         world(absent=["fonts-liberation2", "fonts-liberation"],
               offered={**BOOKWORM, "fonts-liberation2": None}), installs=["fonts-liberation"]),
    Case("alternatives: a later one already there", ["--run"], world(absent=["fonts-liberation2"])),
    # Boost 1.81 or later: libboost-dev where apt offers it, fetch-boost.sh elsewhere.
    Case("Boost 1.74 offered: not installed, fetched; no update every time", ["--run"], world(),
         uid="1000", fetch=True),
    Case("Boost 1.74 offered, others missing: Boost still not installed", [],
         world(absent=["strace"]), installs=["strace"], fetch=True),
    Case("Boost 1.83 offered: installed", ["--run"], world(offered=TRIXIE),
         installs=["libboost-dev"], fetch=False),
    Case("Boost 1.83 offered: installed with the tests' packages", [],
         world(absent=["strace"], offered=TRIXIE), installs=["libboost-dev", "strace"],
         fetch=False),
    Case("Boost 1.83 installed: nothing runs", ["--run"],
         world(offered=TRIXIE, installed=BOOST_183), uid="1000", fetch=False),
    Case("Boost 1.83 installed, Debian 12's lists: nothing runs", ["--run"],
         world(installed=BOOST_183), uid="1000", fetch=False),
    Case("lists empty: refreshed, then Boost 1.83 found and installed", ["--run"],
         world(offered=NO_LISTS, updated=TRIXIE), installs=["libboost-dev"], fetch=False),
    Case("lists empty on Debian 12: refreshed, nothing installed, fetched", ["--run"],
         world(offered=NO_LISTS, updated=BOOKWORM), updates=True, fetch=True),
    Case("lists empty, nothing else missing, no sudo: nothing tried, fetched", ["--run"],
         world(offered=NO_LISTS), uid="1000", fetch=True),
    Case("lists empty, packages missing: refreshed first", ["--run"],
         world(absent=["ninja-build"], offered=NO_LISTS, updated=BOOKWORM),
         installs=["ninja-build"]),
    # What installs nothing and asks apt nothing.
    Case("--help: the usage", ["--help"], world(absent=["cmake"]), output="--package",
         asks_apt=False),
    Case("-h: the usage", ["--run", "-h"], world(absent=["cmake"]), output="Usage:",
         asks_apt=False),
    Case("an unknown option: refused", ["--frobnicate"], world(absent=["cmake"]), status=2,
         output="unknown option --frobnicate", asks_apt=False),
    Case("an unknown option after a profile: refused", ["--run", "x11vnc", "-y"],
         world(absent=["cmake"]), status=2, output="Usage:", asks_apt=False),
    Case("an unknown stage: refused", ["--stage", "relase"], world(absent=["cmake"]), status=2,
         output="--stage takes one of: quick release", asks_apt=False),
    Case("--stage without a name: refused", ["--stage"], world(absent=["cmake"]), status=2,
         output="--stage takes one of", asks_apt=False),
    Case("--list: the names, alternatives as written",
         ["--list", "--stage", "fuzz", "--stage", "run"], world(absent=["cmake"]), asks_apt=False,
         output="cmake\nninja-build\ng++\npkgconf\nlibfast-float-dev\nqt6-base-dev\nqt6-base-dev-tools\nlibgl-dev\n"
                "fonts-liberation2|fonts-liberation\nqt6-translations-l10n\nqt6-qpa-plugins\n"
                "qt6-wayland\nclang\nlibclang-rt-dev\n"),
    Case("--list: the browser build's root, its own group last",
         ["--list", "--stage", "web-root"], world(absent=["cmake"]), asks_apt=False,
         output="libgl-dev\ngoogletest\nemscripten\nnodejs\ndpkg-dev\nxz-utils\n"
                "fonts-liberation2\nqt6-translations-l10n\nchromium\nchromium-driver\n"
                "python3-selenium\nlocales\n"),
]

# The profiles: a machine that lacks one package of each group the stages draw on, and what each
# profile must then install. A profile that lacks one of these cannot do its work; one that asks
# for more brings a contributor packages it never uses (the quick stage no desktop, the fuzz
# stage no Qt).
BUILD, QT, QT_RUN = "ninja-build", "libgl-dev", "qt6-qpa-plugins"
GMP, BENCH, GTEST_SOURCES = "libgmp-dev", "libbenchmark-dev", "googletest"
X11, SWAY, MUTTER, VNC, STRACE = "xdotool", "sway", "mutter", "x11vnc", "strace"
ATSPI, ORCA, LINTIAN, DEB, WINE = "python3-pyatspi", "orca", "lintian", "dpkg-dev", "wine64"
MINGW = "g++-mingw-w64-x86-64-posix"
QEMU, CLANG_RT, MMDEBSTRAP = "qemu-user-static", "libclang-rt-dev", "mmdebstrap"
ONE_OF_EACH = [BUILD, QT, QT_RUN, GMP, BENCH, GTEST_SOURCES, X11, SWAY, MUTTER, VNC, STRACE, ATSPI,
               ORCA, LINTIAN, DEB, MINGW, WINE, QEMU, CLANG_RT, MMDEBSTRAP]
LACKING_ONE_OF_EACH = world(absent=ONE_OF_EACH)
SUITE = [BUILD, QT, QT_RUN, GMP, BENCH, X11, SWAY, MUTTER, VNC, STRACE, ATSPI, ORCA]
for profile, wanted in [
        (["--run"], [BUILD, QT, QT_RUN]),
        (["--package"], [BUILD, QT, QT_RUN, DEB]),
        (["--stage", "core"], [BUILD, GMP]),
        (["--stage", "quick"], [BUILD, QT, QT_RUN, GMP, BENCH]),
        (["--stage", "release"], SUITE),
        (["--stage", "sanitizers"], SUITE),
        (["--stage", "windows"], [BUILD, QT, QT_RUN, GTEST_SOURCES, X11, DEB, MINGW, WINE]),
        (["--stage", "qt-mingw"], [BUILD, QT, DEB, MINGW]),
        (["--stage", "cross"], [BUILD, QT, QT_RUN, GTEST_SOURCES, X11, ATSPI, LINTIAN, DEB, QEMU]),
        (["--stage", "fuzz"], [BUILD, CLANG_RT]),
        (["--stage", "package"], [BUILD, QT, QT_RUN, X11, LINTIAN, DEB]),
        (["--stage", "debian13"], [MMDEBSTRAP]),
        # the browser build's packages go into its Debian 13 root, not onto this machine
        (["--stage", "web"], [MMDEBSTRAP]),
        (["--stage", "quick", "--stage", "package"], [BUILD, QT, QT_RUN, GMP, BENCH, X11, LINTIAN,
                                                      DEB]),
        (["--stage", "fuzz", "--stage", "windows"], [BUILD, QT, QT_RUN, GTEST_SOURCES, X11, DEB,
                                                     MINGW, WINE, CLANG_RT]),
        (["--test"], ONE_OF_EACH),
        ([], ONE_OF_EACH),
        (["--stage", "fuzz", "x11vnc"], [BUILD, CLANG_RT, VNC])]:
    CASES.append(Case(f"{' '.join(profile) or 'no profile named'}: {', '.join(wanted)}", profile,
                      LACKING_ONE_OF_EACH, installs=wanted))
# The debian13 stage builds nothing here: no Boost, and lists too stale to tell it are left alone.
CASES += [
    Case("debian13 alone: Boost 1.83 offered, not installed", ["--stage", "debian13"],
         world(offered=TRIXIE)),
    Case("debian13 alone: lists too stale to tell Boost are left alone", ["--stage", "debian13"],
         world(offered=NO_LISTS, updated=TRIXIE)),
]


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


# The sets of fakes a case runs with.
TOOLS = {"with sudo": FAKES, "without sudo": {k: v for k, v in FAKES.items() if k != "sudo"},
         "without apt": {k: v for k, v in FAKES.items() if not k.startswith("apt")}}


def prepare(directory, deps):
    """A copy of deps.sh beside the fake fetch-boost.sh, and a directory of each set of fakes,
    made once before the cases run in parallel: a file written while another thread starts a
    program cannot be run until that program has started."""
    scripts = os.path.join(directory, "scripts")
    os.mkdir(scripts)
    shutil.copy(deps, scripts)
    programs = {os.path.join(scripts, "fetch-boost.sh"):
                PRELUDE + "import sys\nlog(sys.argv)\nprint('/usr/include')\n"}
    for tools, fakes in TOOLS.items():
        os.mkdir(os.path.join(directory, tools))
        programs.update({os.path.join(directory, tools, name): PRELUDE + body
                         for name, body in fakes.items()})
    for path, text in programs.items():
        with open(path, "w", encoding="utf-8") as file:
            file.write(text)
        os.chmod(path, 0o755)
    system = os.path.join(directory, "system")
    os.mkdir(system)
    system_programs(system)
    return {"deps": os.path.join(scripts, os.path.basename(deps)), "directory": directory,
            "system": system}


def run(setup, command, state, uid, tools):
    """Runs command (deps.sh's arguments, or a shell line when a string) against the fakes."""
    with tempfile.TemporaryDirectory() as directory:
        log = os.path.join(directory, "log")
        open(log, "w", encoding="utf-8").close()
        env = {"PATH": os.path.join(setup["directory"], tools) + ":" + setup["system"],
               "FAKE_WORLD": json.dumps(state), "FAKE_UID": uid, "FAKE_LOG": log}
        argv = ["bash", "-c", command] if isinstance(command, str) else [setup["deps"], *command]
        result = subprocess.run(argv, env=env, capture_output=True, text=True, timeout=120)
        with open(log, encoding="utf-8") as file:
            calls = [json.loads(line) for line in file]
        return result, calls


def outcome(calls):
    """From the fakes' log: what apt-get installed (None: never asked to), whether apt-get
    update ran, whether fetch-boost.sh ran, and whatever broke the rules of changing the
    machine."""
    installs, updated, fetched, broken = None, False, False, []
    for call in calls:
        details = call[-1]
        if call[0] == "installed":
            installs = sorted(call[1:-1])
        elif call[0] == "fetch-boost.sh":
            fetched = True
        elif call[0] == "apt-get" and details.get("real"):
            if details["uid"] != "0" or details["frontend"] != "noninteractive":
                broken.append(f"apt-get {details['command']} as {details['uid']}, "
                              f"DEBIAN_FRONTEND={details['frontend']}")
            if details["command"] == "update":
                updated = True
            elif not updated:
                broken.append("installed from lists not refreshed first")
    return installs, updated, fetched, broken


def check(setup, case):
    """The problems of one case, and its output."""
    result, calls = run(setup, case.arguments, case.world, case.uid,
                        "with sudo" if case.sudo else "without sudo")
    output = result.stdout + result.stderr
    installs, updated, fetched, problems = outcome(calls)
    expected_updates = case.installs is not None if case.updates is None else case.updates
    builds_core = case.arguments not in (["--stage", "debian13"], ["--stage", "qt-mingw"],
                                         ["--stage", "web"])
    expected_fetch = case.fetch
    if expected_fetch is None:
        expected_fetch = (case.status == 0 and case.asks_apt and builds_core
                          and "libboost-dev" not in (installs or []))
    if result.returncode != case.status:
        problems.append(f"exit status {result.returncode}, expected {case.status}")
    if installs != (None if case.installs is None else sorted(case.installs)):
        problems.append(f"installed {installs}, expected {case.installs}")
    if updated != expected_updates:
        problems.append(f"apt-get update {'ran' if updated else 'did not run'}")
    if fetched != expected_fetch:
        problems.append(f"fetch-boost.sh {'ran' if fetched else 'did not run'}")
    if not case.asks_apt and any(c[0].startswith("apt") for c in calls):
        problems.append(f"apt was asked: {[c[:-1] for c in calls if c[0].startswith('apt')]}")
    if case.output not in output:
        problems.append(f"output lacks {case.output!r}")
    return problems, output


def line_for_root(setup):
    """Without root or sudo, deps.sh prints a line to run as root: run there, it installs what
    was missing."""
    state = world(absent=["ninja-build", "fonts-liberation2", "fonts-liberation"],
                  offered={**BOOKWORM, "fonts-liberation2": None}, answered=True)
    result, _ = run(setup, ["--run", "libfoo1:i386"], state, "1000", "without sudo")
    line = result.stdout.strip().splitlines()[-1] if result.stdout.strip() else ""
    as_root, calls = run(setup, line, state, "0", "without sudo")
    installs, updated, _, _ = outcome(calls)
    expected = ["fonts-liberation", "libfoo1:i386", "ninja-build"]
    if as_root.returncode != 0 or installs != expected or not updated:
        return [f"the line {line!r} as root: status {as_root.returncode}, installed {installs}, "
                f"expected {expected}; {as_root.stderr!r}"]
    return []


def not_debian_like(setup):
    """Without apt-get: not a Debian-like system; said, and nothing tried."""
    result, calls = run(setup, ["--run"], world(), "0", "without apt")
    output = result.stdout + result.stderr
    if result.returncode != 1 or calls or "not a Debian-like system" not in output:
        return [f"status {result.returncode}, calls {calls}, {output!r}"]
    return []


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as directory:
        setup = prepare(directory, sys.argv[1])
        checks = [(case.name, lambda case=case: check(setup, case)) for case in CASES]
        checks += [(name, lambda f=f: (f(setup), "")) for name, f in [
            ("without root or sudo: the line printed, run as root, installs what is missing",
             line_for_root),
            ("without apt-get: not Debian-like, said, nothing tried", not_debian_like)]]
        # The cases wait on their processes mostly: a few at a time.
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            results = pool.map(lambda named: named[1](), checks)
            for (name, _), (problems, output) in zip(checks, results):
                print(f"{'ok' if not problems else 'FAIL'}: {name}")
                if problems:
                    failures += 1
                    print("  " + "\n  ".join(problems) + f"\n  output: {output!r}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
