#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Start-up of the real window against a bare Qt window of the same size with one label.

The baseline is the label window, not the empty one: the first text of any Qt window loads
fontconfig and the font database, a cost every window with text pays; measured against an empty
window the verdict would mostly count that. The empty window (the floor) is still measured and
printed, to show the font system's share.

Runs the three probes alternately on a private Xvfb display, measures the time from starting the
process (exec) to its first frame painted in the mapped window and the peak resident memory, and
prints the medians and the ratios. Exits non-zero when a ratio to the label window misses its
target (time 1.10, memory 1.10).
Usage: run-startup.py <startup_probe> [runs]
"""
import os
import selectors
import statistics
import subprocess
import sys
import time

TIME_TARGET = 1.10
MEMORY_TARGET = 1.10
START_TIMEOUT = 30  # seconds for Xvfb to come up, and for one probe to paint and exit


def start_xvfb():
    """A private X server on a display number it picks itself, so no other server races for it."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"], pass_fds=(write_end,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    try:
        with selectors.DefaultSelector() as selector:
            selector.register(read_end, selectors.EVENT_READ)
            deadline = time.monotonic() + START_TIMEOUT
            while not number.endswith(b"\n"):
                remaining = deadline - time.monotonic()
                ready = remaining > 0 and selector.select(remaining)
                chunk = os.read(read_end, 16) if ready else b""
                if not chunk:
                    raise RuntimeError("Xvfb did not start")
                number += chunk
    except BaseException:
        stop(xvfb)
        raise
    finally:
        os.close(read_end)
    return xvfb, f":{int(number)}"


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def run_once(probe, mode, env):
    """Seconds to the first painted frame and peak resident KiB of one start of the probe."""
    start = time.perf_counter()
    process = subprocess.Popen([probe, mode], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
    try:
        with selectors.DefaultSelector() as selector:
            selector.register(process.stdout, selectors.EVENT_READ)
            if not selector.select(START_TIMEOUT):
                raise RuntimeError(f"{mode}: no frame painted within {START_TIMEOUT} s")
            line = process.stdout.readline()
            elapsed = time.perf_counter() - start
        if line.strip() != b"painted":
            raise RuntimeError(f"{mode}: no frame painted")
        # The probe quits right after its first frame; its peak memory is known once it has gone.
        deadline = time.monotonic() + START_TIMEOUT
        while True:
            pid, status, usage = os.wait4(process.pid, os.WNOHANG)
            if pid:
                process.returncode = os.waitstatus_to_exitcode(status)
                return elapsed, usage.ru_maxrss
            if time.monotonic() > deadline:
                raise RuntimeError(f"{mode}: did not exit after its first frame")
            time.sleep(0.01)
    finally:
        process.stdout.close()
        stop(process)


def main():
    probe = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    xvfb, name = start_xvfb()
    try:
        env = dict(os.environ, DISPLAY=name)
        env.pop("QT_QPA_PLATFORM", None)
        env.pop("WAYLAND_DISPLAY", None)
        modes = ("floor", "text", "auto")
        results = {mode: [] for mode in modes}
        for mode in modes:  # warm the page cache once
            run_once(probe, mode, env)
        for _ in range(runs):
            for mode in modes:
                results[mode].append(run_once(probe, mode, env))
    except RuntimeError as error:
        print(f"run-startup.py: {error}", file=sys.stderr)
        return 2
    finally:
        stop(xvfb)

    def median(mode, index):
        return statistics.median(r[index] for r in results[mode])

    def verdict(ratio, target):
        return "ok" if ratio <= target else "MISSED"

    t_auto, t_text, t_floor = median("auto", 0), median("text", 0), median("floor", 0)
    m_auto, m_text, m_floor = median("auto", 1), median("text", 1), median("floor", 1)
    t_ratio, m_ratio = t_auto / t_text, m_auto / m_text
    print(f"runs each:                 {runs}")
    print(f"first frame, empty window: {t_floor * 1000:.1f} ms")
    print(f"first frame, one label:    {t_text * 1000:.1f} ms  ({t_text / t_floor:.3f}x empty)")
    print(f"first frame, Auto:         {t_auto * 1000:.1f} ms  ({t_auto / t_floor:.3f}x empty)")
    print(f"time ratio Auto/label:     {t_ratio:.3f}  (target <= {TIME_TARGET:.2f}) "
          f"{verdict(t_ratio, TIME_TARGET)}")
    print(f"peak memory, empty window: {m_floor / 1024:.1f} MiB")
    print(f"peak memory, one label:    {m_text / 1024:.1f} MiB  ({m_text / m_floor:.3f}x empty)")
    print(f"peak memory, Auto:         {m_auto / 1024:.1f} MiB  ({m_auto / m_floor:.3f}x empty)")
    print(f"memory ratio Auto/label:   {m_ratio:.3f}  (target <= {MEMORY_TARGET:.2f}) "
          f"{verdict(m_ratio, MEMORY_TARGET)}")
    return 0 if t_ratio <= TIME_TARGET and m_ratio <= MEMORY_TARGET else 1

if __name__ == "__main__":
    sys.exit(main())
