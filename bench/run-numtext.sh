#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the number-text benchmark in the release preset, runs it and prints how our reading and
# writing compare with the standard library: median time ours / median time std. Exits non-zero
# when a ratio misses its target (reading 1.3, writing 1.25). Extra arguments go to the benchmark.
set -euo pipefail

cd "$(dirname "$0")/.."

# A fresh release tree is configured without the window, which needs Qt; an existing one keeps
# its settings.
if [[ -f build/release/CMakeCache.txt ]]; then
    cmake --preset release >/dev/null
else
    cmake --preset release -DAUTO_BUILD_APP=OFF >/dev/null
fi
cmake --build --preset release --target bench_numtext

results=$(mktemp)
trap 'rm -f "$results"' EXIT

# Interleaved repetitions spread any drift of the machine over both sides of each ratio.
build/release/bench/bench_numtext \
    --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true \
    --benchmark_enable_random_interleaving=true \
    --benchmark_out="$results" --benchmark_out_format=csv \
    "$@"

awk -F, '
    $1 ~ /_median"$/ {
        name = $1
        gsub(/"/, "", name)
        sub(/_median$/, "", name)
        median[name] = $3
        unit[name] = $5
    }
    function report(label, ours, std, target,    ratio) {
        if (!(ours in median) || !(std in median)) {
            printf "%-6s not measured (filtered out?)\n", label
            return
        }
        ratio = median[ours] / median[std]
        printf "%-6s %s %.0f %s / %s %.0f %s = %.3f (target <= %.2f) %s\n", label, ours,
               median[ours], unit[ours], std, median[std], unit[std], ratio, target,
               ratio <= target ? "ok" : "MISSED"
        if (ratio > target) {
            missed = 1
        }
    }
    END {
        report("read", "read/parseFloat", "read/from_chars", 1.30)
        report("write", "write/formatFloat", "write/to_chars", 1.25)
        exit missed
    }
' "$results"
