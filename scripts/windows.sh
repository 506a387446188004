#!/usr/bin/env bash
# The Windows x64 build, from Linux: cross-builds outline2d.dll and its Windows tests with
# MinGW-w64 (cmake/toolchain-mingw-w64.cmake) and runs the tests under wine64.
#   scripts/windows.sh [Linux liboutline2d.so to compare the exports with]
# Linking the DLL checks it (lib/check_freestanding_pe.cmake): no import, no entry point, no
# global constructor, unwind data for every function. Then its export names are compared with
# the Linux library's (built in build/ when none is given and build/ has none), and the tests run
# under Wine in a prefix of their own inside the build directory, with no display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --windows

build=${WINDOWS_BUILD_DIR:-build-win}
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

cmake -S . -B "$build" --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DOUTLINE2D_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs"
dll="$build/lib/outline2d.dll"

linux_library=${1:-build/lib/liboutline2d.so}
if [ ! -f "$linux_library" ]; then
  cmake -S . -B build >/dev/null
  cmake --build build -j "$jobs" --target outline2d
  linux_library=build/lib/liboutline2d.so
fi
# The export table's names, from the name pointer table that objdump prints.
pe_exports() {
  x86_64-w64-mingw32-objdump -p "$1" |
    awk '/^\[Ordinal\/Name Pointer\] Table/ { names = 1; next } names && /^\t\[ *[0-9]+\] / { print $NF } names && /^$/ { names = 0 }' |
    sort
}
if ! diff <(nm -D --defined-only "$linux_library" | awk '{ print $3 }' | sort) <(pe_exports "$dll"); then
  echo "the exports of $dll differ from those of $linux_library (< Linux, > Windows)" >&2
  exit 1
fi
echo "$dll: $(pe_exports "$dll" | wc -l) exports, the names of $linux_library"

# No Mono or Gecko offer when the prefix is made, and no debugger on a crash: with winedbg off a
# crashing program exits with a failure status, where winedbg would end it with 0.
export WINEPREFIX="$PWD/$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
unset DISPLAY WAYLAND_DISPLAY
# One Wine server and its services for the whole run, started here with their output away from
# ctest's pipes: otherwise each test program starts them afresh (seconds each), and ctest waits
# for the services that the first one leaves, which hold its output open.
wine64=$(sed -n 's/^OUTLINE2D_WINE64:FILEPATH=//p' "$build/CMakeCache.txt")
wineserver=$(command -v wineserver || echo "$(dirname "$wine64")/wineserver")
"$wineserver" -p </dev/null >/dev/null 2>&1 &
trap '"$wineserver" -k 2>/dev/null || true' EXIT
"$wine64" cmd /c exit </dev/null >/dev/null 2>&1
ctest --test-dir "$build" --output-on-failure --timeout 120
