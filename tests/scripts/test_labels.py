#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Every test of a build tree carries a label of the project's groups, so that `ctest -L core`,
`-L window`, … together pick every test and a test added without one does not drop out of all
of them unnoticed.

    test_labels.py CTEST BUILD_DIR LABEL...

First the check itself is run on a small tree with one test labelled well, one without a label
and one with a label outside the groups: it must name those two and only those, or it could not
fail. Then it is run on BUILD_DIR.
"""
import json
import os
import subprocess
import sys
import tempfile

FIXTURE = """cmake_minimum_required(VERSION 3.25)
project(fixture LANGUAGES NONE)
enable_testing()
add_test(NAME labelled COMMAND true)
set_tests_properties(labelled PROPERTIES LABELS core)
add_test(NAME unlabelled COMMAND true)
add_test(NAME mislabelled COMMAND true)
set_tests_properties(mislabelled PROPERTIES LABELS cor)
"""


def labels_of(ctest, build_dir):
    """Each test's name and labels, as ctest lists them without running them."""
    listing = subprocess.run([ctest, "--test-dir", build_dir, "-N", "--show-only=json-v1"],
                             capture_output=True, text=True, check=True, timeout=90).stdout
    tests = json.loads(listing)["tests"]
    return {test["name"]: next((p["value"] for p in test.get("properties", [])
                                if p["name"] == "LABELS"), []) for test in tests}


def faults(labels, allowed):
    """The tests without a label of the groups, or with one outside them, with what they have."""
    return {name: found for name, found in labels.items()
            if not found or any(label not in allowed for label in found)}


def main():
    ctest, build_dir, allowed = sys.argv[1], sys.argv[2], set(sys.argv[3:])
    cmake = os.path.join(os.path.dirname(ctest), "cmake")
    with tempfile.TemporaryDirectory() as fixture:
        with open(os.path.join(fixture, "CMakeLists.txt"), "w", encoding="utf-8") as file:
            file.write(FIXTURE)
        subprocess.run([cmake, "-S", fixture, "-B", os.path.join(fixture, "build"), "-G", "Ninja"],
                       capture_output=True, check=True, timeout=90)
        planted = faults(labels_of(ctest, os.path.join(fixture, "build")), allowed)
    if planted != {"unlabelled": [], "mislabelled": ["cor"]}:
        print(f"FAIL: the check finds {planted} in a tree with an unlabelled and a mislabelled test")
        return 1
    print("ok: the check names the unlabelled and the mislabelled test of a planted tree")

    labels = labels_of(ctest, build_dir)
    found = faults(labels, allowed)
    for name, have in sorted(found.items()):
        print(f"FAIL: {name} has {'the labels ' + ', '.join(have) if have else 'no label'};"
              f" give it one of {', '.join(sorted(allowed))}")
    if not labels:
        print(f"FAIL: ctest lists no test in {build_dir}")
        return 1
    if not found:
        print(f"ok: all {len(labels)} tests carry one of {', '.join(sorted(allowed))}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
