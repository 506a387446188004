#!/usr/bin/env bash
# Builds the library and runs the main job on a bundled sample.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target print_bounds
build/examples/print_bounds examples/polygons/dude.json
