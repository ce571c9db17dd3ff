#!/bin/bash
# Configures and builds everything (program, tests, benchmarks) in ./build,
# or in $BUILD_DIR when that is set.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$(nproc)"
