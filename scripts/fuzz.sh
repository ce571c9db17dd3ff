#!/bin/bash
# Builds the libFuzzer targets of tests/fuzz with clang in ./build-fuzz (or
# $FUZZ_BUILD_DIR) and runs each for SECONDS seconds, starting from its seed
# corpus in tests/fuzz/corpus/<target>. Exits non-zero on any crash, hang,
# sanitizer report or memory limit; the input that caused it is left in the
# build folder's findings/<target>/ and named in the output.
#
# Usage: scripts/fuzz.sh SECONDS [TARGET...]
set -euo pipefail
if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 SECONDS [TARGET...]" >&2
  exit 2
fi
seconds=$1
shift
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_tree_loader fuzz_command_line fuzz_image_nifti fuzz_image_meta fuzz_image_nrrd)
fi

bash "$root/scripts/install-deps.sh"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOB_FUZZERS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/fuzz/lsan.supp:print_suppressions=0}
failed=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  dictionary=()
  [ -f "$root/tests/fuzz/$target.dict" ] && dictionary=(-dict="$root/tests/fuzz/$target.dict")
  echo "== $target: $seconds s"
  # New inputs go to the build folder's corpus; the committed seeds stay as they are.
  if ! "$build/tests/fuzz/$target" "$corpus" "$root/tests/fuzz/corpus/$target" \
      "${dictionary[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=8192 -close_fd_mask=3 -print_final_stats=1 \
      -artifact_prefix="$findings/" >"$build/$target.log" 2>&1; then
    failed=1
    echo "$target FAILED; its log: $build/$target.log" >&2
    grep -E "ERROR|SUMMARY|Test unit written|runtime error" "$build/$target.log" | head -20 >&2 || true
  fi
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$build/$target.log" || true
done
exit $failed
