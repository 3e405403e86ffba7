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

# Each step says what it shows and which exit status it expects: two steps fail on purpose, to show
# how a refusal and a silent station look, and are marked as expected.
failures=0
step() {
  local what=$1 expect=$2
  shift 2
  echo
  echo "demo: $what"
  echo "\$ velmora-cli $*"
  local status=0
  "$cli" "$@" || status=$?
  if [ "$status" -eq "$expect" ]; then
    [ "$status" -eq 0 ] || echo "(exit status $status, as expected: $(meaning "$status"))"
  else
    echo "(exit status $status, expected $expect: this step did not show what it should)"
    failures=$((failures + 1))
  fi
}
meaning() {
  case $1 in
    3) echo "no answer" ;;
    5) echo "the drive refused with a Modbus exception" ;;
    *) echo "see the exit-code table in the README" ;;
  esac
}
step "the number of parameter groups (register 2111H)" 0 read "${opts[@]}" --addr 2111
step "the drive type and model bytes (register 2504H)" 0 read "${opts[@]}" --addr 2504
step "group 0, parameters 00-00 to 00-09" 0 read "${opts[@]}" --para 0 --count 10
step "writing 1000 into parameter 01-02" 0 write "${opts[@]}" --para 102 --value 1000
step "reading 01-02 back" 0 read "${opts[@]}" --para 102
step "a register the drive does not have: the drive answers with an exception" 5 \
  read "${opts[@]}" --addr 7FFF
step "station 9, where no drive is: nobody answers" 3 read "${opts[@]}" --id 9 --addr 2111
echo; echo "demo: waiting 6 s for the simulated motor to start..."; sleep 6
step "monitor variables 0 to 8 of the running motor" 0 read "${opts[@]}" --addr 2410 --count 9
echo
if [ "$failures" -eq 0 ]; then
  echo "demo: every step showed what it should."
else
  echo "demo: $failures step(s) did not show what they should." >&2
  exit 1
fi
