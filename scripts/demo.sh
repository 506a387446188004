#!/usr/bin/env bash
# Builds the library and the outline2d tool, and runs the tool's demo on a bundled sample: the
# picture and the mesh land in build/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
  -DOUTLINE2D_WERROR=ON >/dev/null
cmake --build build -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target outline2d_tool
build/tools/outline2d demo -o build/demo
