#!/usr/bin/env bash
# Installs every Debian package that building, testing and running need. Safe to run again.
#   ./scripts/setup.sh --package   also the tools that build and check the Debian package
#                                  (scripts/package.sh, CI)
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config python3
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-charts-dev qt6-svg-dev
  libqt6svg6 qt6-qpa-plugins qt6-wayland libgl-dev libqt6opengl6-dev libxkbcommon-dev
  libsimpleini-dev
  fonts-wqy-microhei
  fonts-dejavu-core
  # Qt's own catalogue of its standard texts (buttons, file dialogs) in the Chinese interface.
  qt6-translations-l10n
  xvfb xauth
  mbpoll libmodbus-dev
  # Peers of the network tests: a Modbus TCP server in Python, a TCP port forwarded to a line.
  # Debian's pymodbus loads pyserial-asyncio in its server module but only recommends it.
  socat python3-pymodbus python3-serial-asyncio
  ccache
  clang libclang-rt-14-dev
)
if [ "${1:-}" = "--package" ]; then
  # dpkg-shlibdeps (dpkg-dev) and file for cpack's dependencies; the validators of the package.
  PACKAGES+=(dpkg-dev file lintian desktop-file-utils appstream)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  SUDO="sudo"
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
