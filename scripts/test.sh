#!/usr/bin/env bash
# Builds everything and runs every test:
#   1. the plain build (the shipped library is checked for imports);
#   2. the host, the tests and a test variant of the library under AddressSanitizer and
#      UndefinedBehaviorSanitizer;
#   3. the concurrency tests under ThreadSanitizer;
#   4. a bounded libFuzzer smoke over every fuzz target (FUZZ_SECONDS each, default 25).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
configure() {  # configure DIR [cmake options...]
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

echo "== plain build"
configure build
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 600
scripts/bench-smoke.sh

echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
configure build-asan -DOUTLINE2D_SANITIZE=address,undefined
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 900

echo "== ThreadSanitizer"
configure build-tsan -DOUTLINE2D_SANITIZE=thread
cmake --build build-tsan -j "$jobs" --target concurrency_test host_frame_test
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 build-tsan/tests/concurrency_test
TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/host_frame_test --gtest_filter='Frame.Concurrent*'

echo "== fuzz smoke"
scripts/fuzz.sh "${FUZZ_SECONDS:-25}"
