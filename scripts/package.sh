#!/usr/bin/env bash
# Builds the Debian package from a build folder (default: build), shows its control data and
# contents, runs lintian, desktop-file-validate and appstreamcli on it, then unpacks it into a scratch
# root and runs the command-line programs from there: --version, and a parameter backup against the
# unpacked simulator from a folder without config/, with a fresh home. Fails on the first problem.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
build=${1:-build}
./scripts/setup.sh --package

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
