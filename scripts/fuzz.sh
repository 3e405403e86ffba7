#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, build-fuzz/) and runs each for SECONDS seconds, one after the
# other; prints each target's executions and crashes and fails when any target crashed.
#   scripts/fuzz.sh SECONDS [name ...]     (names as in build-fuzz/fuzz/fuzzers.txt; default: all)
# New inputs found are kept in build-fuzz/fuzz-work/<name>/corpus; crashing inputs in .../artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:?usage: scripts/fuzz.sh SECONDS [name ...]}
shift
dir=build-fuzz
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DVELMORA_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
names=("$@")
[ ${#names[@]} -gt 0 ] || mapfile -t names < "$dir/fuzz/fuzzers.txt"
ninja -C "$dir" -j"$(nproc)" "${names[@]/#/fuzz_}"

status=0
for name in "${names[@]}"; do
  work="$dir/fuzz-work/$name"
  mkdir -p "$work/corpus" "$work/artifacts"
  log="$work/last.log"
  crashes_before=$(find "$work/artifacts" -type f | wc -l)
  # -timeout: one input taking this long counts as a hang; -rss_limit_mb bounds memory.
  if ! "$dir/fuzz/fuzz_$name" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$work/artifacts/" "$work/corpus" "fuzz/$name/corpus" >"$log" 2>&1; then
    status=1
    echo "fuzz: $name FAILED; the end of its log ($log):"
    tail -n 40 "$log"
  fi
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  crashes=$(( $(find "$work/artifacts" -type f | wc -l) - crashes_before ))
  echo "fuzz: $name: $execs executions in ${secs} s, $crashes crashes"
done
exit $status
