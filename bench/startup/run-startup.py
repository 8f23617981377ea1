#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Start-up of the real window against the floor of the smallest Qt window of the same size.

The same bare window with one label is measured as well: it shows the share of the font system,
which any window with text pays.

Runs both probes alternately on a private Xvfb display, measures the time from starting the
process to its first painted frame and the peak resident memory, and prints the medians and the
ratios. Usage: run-startup.py <startup_probe> [runs]
"""
import os
import statistics
import subprocess
import sys
import time


def free_display():
    number = 80
    while os.path.exists(f"/tmp/.X11-unix/X{number}") or os.path.exists(f"/tmp/.X{number}-lock"):
        number += 1
    return f":{number}"


def run_once(probe, mode, env):
    start = time.perf_counter()
    process = subprocess.Popen([probe, mode], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
    line = process.stdout.readline()
    elapsed = time.perf_counter() - start
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = status
    if line.strip() != "painted":
        raise SystemExit(f"{mode}: no frame painted")
    return elapsed, usage.ru_maxrss  # seconds, KiB


def main():
    probe = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    name = free_display()
    xvfb = subprocess.Popen(["Xvfb", name, "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while not os.path.exists(f"/tmp/.X11-unix/X{name[1:]}"):
            time.sleep(0.05)
        env = dict(os.environ, DISPLAY=name)
        env.pop("QT_QPA_PLATFORM", None)
        modes = ("floor", "text", "auto")
        results = {mode: [] for mode in modes}
        for mode in modes:  # warm the page cache once
            run_once(probe, mode, env)
        for _ in range(runs):
            for mode in modes:
                results[mode].append(run_once(probe, mode, env))
    finally:
        xvfb.terminate()
        xvfb.wait()

    def median(mode, index):
        return statistics.median(r[index] for r in results[mode])

    t_auto, t_text, t_floor = median("auto", 0), median("text", 0), median("floor", 0)
    m_auto, m_text, m_floor = median("auto", 1), median("text", 1), median("floor", 1)
    print(f"runs each:                 {runs}")
    print(f"first frame, floor:        {t_floor * 1000:.1f} ms")
    print(f"first frame, one label:    {t_text * 1000:.1f} ms  ({t_text / t_floor:.3f}x floor)")
    print(f"first frame, Auto:         {t_auto * 1000:.1f} ms")
    print(f"time ratio Auto/floor:     {t_auto / t_floor:.3f}  (target <= 1.15)")
    print(f"peak memory, floor:        {m_floor / 1024:.1f} MiB")
    print(f"peak memory, one label:    {m_text / 1024:.1f} MiB  ({m_text / m_floor:.3f}x floor)")
    print(f"peak memory, Auto:         {m_auto / 1024:.1f} MiB")
    print(f"memory ratio Auto/floor:   {m_auto / m_floor:.3f}  (target <= 1.10)")


if __name__ == "__main__":
    main()
