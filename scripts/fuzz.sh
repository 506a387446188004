#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs each for SECONDS (default 20), from
# the seed corpora in tests/fuzz/corpus/ plus what earlier runs found (kept in build-fuzz/), with
# the token dictionary tests/fuzz/<target>.dict for a target that has one.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
seconds=${1:-20}
shift || true

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=None "-DCMAKE_CXX_FLAGS=-O1 -g1" -DCMAKE_CXX_COMPILER=clang++-14 \
  -DOUTLINE2D_TESTS=OFF -DOUTLINE2D_FUZZ=ON \
  -DOUTLINE2D_SANITIZE=address,undefined,fuzzer-no-link -DOUTLINE2D_WERROR=ON >/dev/null
cmake --build build-fuzz -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in build-fuzz/tests/fuzz/*_fuzz; do targets+=("$(basename "$t")"); done
fi
for t in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$t
  mkdir -p "$corpus"
  seeds=()
  [ -d "tests/fuzz/corpus/$t" ] && seeds=("tests/fuzz/corpus/$t")
  # A target's token dictionary, when it has one, lets mutations insert whole keywords.
  dict=()
  [ -f "tests/fuzz/$t.dict" ] && dict=("-dict=tests/fuzz/$t.dict")
  echo "fuzzing $t for ${seconds}s"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "build-fuzz/tests/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 "${dict[@]}" \
    -print_final_stats=0 -artifact_prefix="build-fuzz/$t-" "$corpus" "${seeds[@]}" 2>&1 |
    grep -E 'Done|ERROR|oracle|SUMMARY|runtime error|crash-|timeout-' || true
  if ls "build-fuzz/$t-"* >/dev/null 2>&1; then
    echo "fuzz target $t found a problem: $(ls build-fuzz/$t-*)"
    exit 1
  fi
done
