#!/usr/bin/env bash
# Builds everything and runs every test:
#   1. the plain build (the shipped library is checked for imports) and the benchmark smoke;
#   2. the host, the tests, the tool and a test variant of the library under AddressSanitizer
#      and UndefinedBehaviorSanitizer;
#   3. the concurrency tests under ThreadSanitizer;
#   4. the Windows x64 build: the DLL, cross-built with MinGW-w64, and its tests under wine64;
#   5. a bounded libFuzzer smoke over every fuzz target (FUZZ_SECONDS each, default 25).
set -euo pipefail
cd "$(dirname "$0")/.."
# Everything every stage needs, in one install.
scripts/setup.sh --windows

# CMAKE_BUILD_PARALLEL_LEVEL, when set, caps the jobs (as cmake --build itself takes it).
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
stage() { echo "== $* ($(date +%T))"; }
# The sanitizer builds need line tables for their reports, not full optimisation.
checked=(-DCMAKE_BUILD_TYPE=None "-DCMAKE_CXX_FLAGS=-O1 -g1" -DOUTLINE2D_WERROR=ON)

stage "plain build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
  -DOUTLINE2D_BENCH=ON -DOUTLINE2D_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 600
BENCH_BUILD_DIR=build scripts/bench-smoke.sh

stage "AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan "${checked[@]}" -DOUTLINE2D_SANITIZE=address,undefined >/dev/null
cmake --build build-asan -j "$jobs"
# The million-point runs take minutes there; the plain build runs them.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 900 -E 'MillionPoint'

stage "ThreadSanitizer"
cmake -S . -B build-tsan "${checked[@]}" -DOUTLINE2D_SANITIZE=thread >/dev/null
cmake --build build-tsan -j "$jobs" --target concurrency_test host_frame_test
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 build-tsan/tests/concurrency_test
TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/host_frame_test --gtest_filter='Frame.Concurrent*'

stage "Windows cross build under Wine"
scripts/windows.sh build/lib/liboutline2d.so

stage "fuzz smoke"
scripts/fuzz.sh "${FUZZ_SECONDS:-25}"
stage "done"
