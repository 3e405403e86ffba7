#!/usr/bin/env bash
# Headless demo: starts the drive simulator on a pseudo-terminal and talks to it with velmora-cli.
set -euo pipefail
build=${1:?build directory}
sim="$build/sim/velmora-drive-sim"
cli="$build/cli/velmora-cli"

coproc SIM { exec "$sim" --pace --baud 9600 --stop-bits 2; }
trap 'kill "$SIM_PID" 2>/dev/null || true' EXIT
read -r -t 10 port <&"${SIM[0]}" || { echo "demo: the simulator did not start" >&2; exit 1; }
echo "demo: simulated drive on $port (9600 8N2)"
opts=(--port "$port" --baud 9600 --stop-bits 2)

step() { echo; echo "\$ velmora-cli $*"; "$cli" "$@" || echo "(exit status $?)"; }
step read "${opts[@]}" --addr 2111                  # number of parameter groups
step read "${opts[@]}" --addr 2504                  # drive type and model
step read "${opts[@]}" --para 0 --count 10          # group 0, parameters 00-00 .. 00-09
step write "${opts[@]}" --para 102 --value 1000     # 01-02
step read "${opts[@]}" --para 102
step read "${opts[@]}" --addr 7FFF                  # no such register: exception answer
step read "${opts[@]}" --id 9 --addr 2111           # nobody answers station 9
echo; echo "demo: waiting 6 s for the simulated motor to start..."; sleep 6
step read "${opts[@]}" --addr 2410 --count 9        # monitor variables 0..8 of a running motor
