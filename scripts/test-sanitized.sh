#!/bin/bash
# Builds the program and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer in ./build-asan (or $ASAN_BUILD_DIR) and runs the
# whole test suite there; any sanitizer report fails the test that raised it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ASAN_BUILD_DIR:-$root/build-asan}
bash "$root/scripts/install-deps.sh"
# -O1: the checks need no more, and the build is what takes the time.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -g1" \
  -DOB_SANITIZE=ON -DOB_BENCHMARKS=OFF
cmake --build "$build" -j "$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/sanitizers/ubsan.supp
cd "$build"
ctest --output-on-failure -j "$(nproc)"
