#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the number-text benchmark in the release preset, runs it and prints how our reading and
# writing compare with the standard library: median time ours / median time std. Ours is the
# standard conversion plus the grammar check or the layout, so the ratios are for information;
# the script fails only beyond 3, a gross slowdown. Extra arguments go to the benchmark;
# AUTO_BUILD_DIR names another build tree than build/release.
set -euo pipefail

cd "$(dirname "$0")/.."

build=${AUTO_BUILD_DIR:-build/release}

# A fresh release tree is configured without the window, which needs Qt; an existing one keeps
# its settings.
if [[ -f $build/CMakeCache.txt ]]; then
    cmake --preset release -B "$build" >/dev/null
else
    cmake --preset release -B "$build" -DAUTO_BUILD_APP=OFF >/dev/null
fi
cmake --build "$build" --target bench_numtext

results=$(mktemp)
trap 'rm -f "$results"' EXIT

# Interleaved repetitions spread any drift of the machine over both sides of each ratio.
"$build/bench/bench_numtext" \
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
    function report(label, ours, std, limit,    ratio) {
        if (!(ours in median) || !(std in median)) {
            printf "%-6s not measured (filtered out?)\n", label
            return
        }
        ratio = median[ours] / median[std]
        printf "%-6s %s %.0f %s / %s %.0f %s = %.3f (limit %.2f) %s\n", label, ours,
               median[ours], unit[ours], std, median[std], unit[std], ratio, limit,
               ratio <= limit ? "ok" : "TOO SLOW"
        if (ratio > limit) {
            slow = 1
        }
    }
    END {
        report("read", "read/parseFloat", "read/from_chars", 3)
        report("write", "write/formatFloat", "write/to_chars", 3)
        exit slow
    }
' "$results"
