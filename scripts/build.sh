#!/usr/bin/env bash
# Configures and builds into the given directory (default: build). Extra arguments go to cmake.
# Configures every time, so that a -D option given now is never silently ignored.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
ninja -C "$dir" -j"$(nproc)"
