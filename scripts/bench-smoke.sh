#!/usr/bin/env bash
# The CI pass of the benchmark suite: every benchmark once, at its smallest size, so that the
# suite cannot rot. Fails when any benchmark could not run.
set -euo pipefail
exec "$(dirname "$0")/bench.sh" --smoke
