#!/usr/bin/env bash
# Installs what it needs, builds (default folder: build) and makes the Debian package, shows its
# control data and contents, runs lintian, desktop-file-validate and appstreamcli on it, then unpacks it
# into a scratch root and runs the command-line programs from there: --version, and a parameter backup
# against the unpacked simulator from a folder without config/, with a fresh home. Fails on the first
# problem. One command on a fresh clone: ./scripts/package.sh
set -euo pipefail
# The shipped manual's file name is not ASCII: cpack's archiver cannot even find such a file in the C
# locale of a shell that sets none (a CI container, a root shell). C.UTF-8 is on every Debian system.
export LC_ALL=C.UTF-8
unset LANGUAGE
cd "$(dirname "$0")/.."
top=$PWD
build=${1:-build}
./scripts/setup.sh --package
./scripts/build.sh "$build"

echo "== package"
rm -f "$build"/velmora_*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/velmora_*_*.deb)
echo "built $deb"

echo "== control"
dpkg-deb --info "$deb"
echo "== contents"
dpkg-deb --contents "$deb"

echo "== lintian"
lintian --fail-on error --display-info "$deb"
echo "lintian: no error"

scratch=$(mktemp -d)
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
dpkg -x "$deb" "$scratch/root"

echo "== desktop-file-validate"
desktop-file-validate "$scratch/root/usr/share/applications/velmora.desktop"
echo "desktop-file-validate: passed"
echo "== appstreamcli validate --no-net"
appstreamcli validate --no-net "$scratch"/root/usr/share/metainfo/*.metainfo.xml

echo "== the unpacked programs"
bin="$scratch/root/usr/bin"
file "$bin"/*
for p in "$bin"/*; do
  # The hardening of the release build: relocations read-only and bound at start.
  readelf -lW "$p" | grep -q GNU_RELRO || { echo "package: $p has no RELRO segment" >&2; exit 1; }
  readelf -dW "$p" | grep -q 'BIND_NOW' || { echo "package: $p is not bound at start (BIND_NOW)" >&2; exit 1; }
done
echo "hardening: RELRO and BIND_NOW in every program"
for p in velmora velmora-cli velmora-drive-sim; do
  "$bin/$p" --version
done

# A user with a fresh home, in a folder without config/.
export HOME="$scratch/home"
unset XDG_DATA_HOME
mkdir -p "$HOME" "$scratch/work"
cd "$scratch/work"
"$bin/velmora-drive-sim" > "$scratch/sim.out" &
sim_pid=$!
for _ in $(seq 100); do
  [ -s "$scratch/sim.out" ] && break
  kill -0 "$sim_pid" 2>/dev/null || { echo "package: the simulator ended" >&2; exit 1; }
  sleep 0.1
done
port=$(head -n1 "$scratch/sim.out")
echo "simulator on $port"
"$bin/velmora-cli" params read-all --port "$port" --out backup.xml --fast 2>&1 | tail -n 3
kill "$sim_pid"; wait "$sim_pid" || true; sim_pid=""
ls -l backup.xml
[ ! -e config ] || { echo "package: config/ was created in the current folder" >&2; exit 1; }
echo "per-user folder:"
(cd "$HOME/.local/share/velmora" && find . | sort)
cmp "$HOME/.local/share/velmora/config/config.ini" "$scratch/root/usr/share/velmora/config/config.ini"
cd "$top"
echo "package: $deb passed"
