#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/fuzz.sh [runs]: builds the libFuzzer targets for the number reader (preset "fuzz",
# clang) and runs each for a fixed number of executions (default 200000) with a fixed seed,
# both at once on the two cores. Each works on its own copy of fuzz/corpus in the build
# directory, so the seeds in the repository stay as they are. Non-zero on any crash, sanitizer
# report or mismatch; the offending input is left in build/fuzz/run/<target>/ and replays with
#   build/fuzz/fuzz/<target> build/fuzz/run/<target>/crash-...
# A long run: scripts/fuzz.sh 10000000
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-200000}
seed=${AUTO_FUZZ_SEED:-20240611}
targets=(fuzz_parse fuzz_parse_diff)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

pids=()
for target in "${targets[@]}"; do
  work=build/fuzz/run/$target
  rm -rf "$work"
  mkdir -p "$work/corpus"
  cp fuzz/corpus/* "$work/corpus/"
  "build/fuzz/fuzz/$target" -runs="$runs" -seed="$seed" -max_len=2048 -timeout=10 \
    -use_value_profile=1 -dict=fuzz/numbers.dict -print_final_stats=1 \
    -artifact_prefix="$work/" "$work/corpus" >"$work/log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  work=build/fuzz/run/$target
  status=0
  wait "${pids[$i]}" || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
  seconds=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$work/log")
  crashes=$(find "$work" -maxdepth 1 \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' \) | wc -l)
  mismatches=$(grep -c -E '^(mismatch|contract broken):' "$work/log" || true)
  echo "$target: ${executions:-?} executions in ${seconds:-?} s, exit status $status," \
    "$crashes crash files, $mismatches mismatches, corpus $(find "$work/corpus" -type f | wc -l) files"
  if ((status != 0)); then
    failed=1
    echo "---- last lines of $work/log"
    grep -v -E '^#[0-9]+\s+(NEW|REDUCE|pulse)' "$work/log" | tail -40
  fi
done
exit "$failed"
