#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tool need, when any is missing.
#   scripts/setup.sh             the build, the tool, the tests and the bench
#   scripts/setup.sh --windows   those and the Windows cross build (MinGW-w64, Wine)
set -euo pipefail

packages=(
  build-essential cmake pkg-config g++ clang-14 libclang-rt-14-dev libfuzzer-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libpolyclipping-dev nlohmann-json3-dev libsimdjson-dev libpugixml-dev libcli11-dev
  librsvg2-bin libpng-dev zlib1g-dev libglu1-mesa-dev libcgal-dev
)
if [ "${1:-}" = "--windows" ]; then packages+=(g++-mingw-w64-x86-64 wine wine64); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
