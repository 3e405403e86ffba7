#!/usr/bin/env bash
# Long fuzz runs: every target for SECONDS seconds (default 600), niced so the machine stays usable.
#   bench/fuzz/run_fuzzers.sh [SECONDS] [name ...]
set -euo pipefail
cd "$(dirname "$0")/../.."
secs=${1:-600}
[ $# -gt 0 ] && shift
exec nice -n 10 ./scripts/fuzz.sh "$secs" "$@"
