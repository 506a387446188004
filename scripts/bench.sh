#!/usr/bin/env bash
# Builds the benchmark suite in Release into build-bench, runs it and writes the report
# (bench/report/report.md, a CSV per table, and the raw results.json).
#
#   scripts/bench.sh           the full run (a few minutes)
#   scripts/bench.sh --smoke   every benchmark once at its smallest size; fails when any
#                              benchmark could not run (the CI pass; report in build-bench/smoke)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

smoke=no
[ "${1:-}" = "--smoke" ] && smoke=yes

# BENCH_BUILD_DIR names a build tree already configured with -DOUTLINE2D_BENCH=ON (the test
# script's plain Release build) to build in, instead of a build-bench of its own.
build_dir=${BENCH_BUILD_DIR:-build-bench}
if [ -z "${BENCH_BUILD_DIR:-}" ]; then
  # -O2 as the other builds use: the library itself is always built at -O2.
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" -DOUTLINE2D_TESTS=OFF -DOUTLINE2D_BENCH=ON \
    -DOUTLINE2D_WERROR=ON >/dev/null
fi
# At most 6 jobs unless CMAKE_BUILD_PARALLEL_LEVEL says otherwise: the peers' builds are heavy.
cmake --build "$build_dir" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(( $(nproc) < 6 ? $(nproc) : 6 ))}" \
  --target outline2d_bench outline2d_bench_report

bin=$build_dir/bench
if [ "$smoke" = yes ]; then
  out=$build_dir/smoke
  mkdir -p "$out"
  "$bin/outline2d_bench" --smoke --benchmark_min_time=0 --benchmark_repetitions=1 \
    --benchmark_out="$out/results.json" --benchmark_out_format=json >"$out/console.txt"
  "$bin/outline2d_bench_report" "$out/results.json" "$out" --run "smoke pass" --check
  echo "smoke pass: every benchmark ran once ($out/report.md)"
  exit 0
fi

out=bench/report
mkdir -p "$out"
# The repetitions of all benchmarks run in one random order, so that a slow spell of a shared
# machine spreads over ours and the peers' instead of landing on one of them; nine of them keep
# the medians steady where single repetitions vary by a third.
repetitions=9 min_time=0.05
"$bin/outline2d_bench" --benchmark_repetitions=$repetitions --benchmark_min_time=$min_time \
  --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true \
  --benchmark_out="$out/results.json" --benchmark_out_format=json
"$bin/outline2d_bench_report" "$out/results.json" "$out" \
  --run "scripts/bench.sh: $repetitions repetitions of at least ${min_time} s each, interleaved in random order (capacity probes: one call; pipeline runs past 10^4 points: one each; every pipeline run in a process started afresh)"
echo "report: $out/report.md"
