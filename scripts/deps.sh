#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the program need.
# Idempotent: does nothing when every package is already installed.
set -euo pipefail

BUILD_PKGS=(
  build-essential cmake ninja-build pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libglib2.0-dev
  libbrotli-dev libsodium-dev libarchive-dev libx11-dev
  nlohmann-json3-dev libidn2-dev libpng-dev libre2-dev
  googletest libgtest-dev libbenchmark-dev
)
RUN_PKGS=(
  glib-networking ca-certificates libayatana-appindicator3-1
  dbus dbus-x11 xdg-utils desktop-file-utils
)
TEST_PKGS=(
  xvfb xauth xdotool openbox x11-utils openssl curl minisign python3-gi clang-16 libclang-rt-16-dev python3 clang-format
)

want=("${BUILD_PKGS[@]}" "${RUN_PKGS[@]}")
if [ "${1:-}" = "--test" ]; then want+=("${TEST_PKGS[@]}"); fi

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [ "${1:-}" = "--test" ] && ! command -v npm >/dev/null; then
  # Node.js ships npm on most installs; Debian's own split packages otherwise.
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends nodejs npm
fi
