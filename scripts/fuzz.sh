#!/bin/bash
# Builds the libFuzzer targets of tests/fuzz with clang in ./build-fuzz (or
# $FUZZ_BUILD_DIR) and runs each for SECONDS seconds, starting from its seed
# corpus in tests/fuzz/corpus/<target>. Exits non-zero on any crash, hang,
# sanitizer report or memory limit; the input that caused it is left in the
# build folder's findings/<target>/ and named in the output.
#
# The fuzz_load_* targets drive the whole image loader, a reader child per input.
# Long runs of them go faster without AddressSanitizer:
#   FUZZ_ADDRESS_SANITIZER=OFF FUZZ_BUILD_DIR=build-fuzz-fast scripts/fuzz.sh 3600 fuzz_load_tiff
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
mkdir -p "$build"
build=$(cd "$build" && pwd)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_tree_loader fuzz_command_line fuzz_image_nifti fuzz_image_meta fuzz_image_nrrd)
  for family in tiff lsm jpeg bmp vtk gipl dicom mrc minc hdf5 biorad ge; do
    targets+=("fuzz_load_$family")
  done
fi

bash "$root/scripts/install-deps.sh"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOB_FUZZERS=ON \
  -DOB_FUZZ_ADDRESS_SANITIZER="${FUZZ_ADDRESS_SANITIZER:-ON}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/fuzz/lsan.supp:print_suppressions=0}
failed=0
# Whatever a run leaves in its working folder (a sanitizer's log of a reader child
# whose standard error was closed) stays in the build folder.
cd "$build"
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  dictionary=()
  [ -f "$root/tests/fuzz/$target.dict" ] && dictionary=(-dict="$root/tests/fuzz/$target.dict")
  # A whole-loader input is loaded up to three times, each of which may wait out the
  # reader child's time bound (10 s for a small file); its inputs are as long as its
  # longest seed. Memory errors that the sanitizer's interceptors catch inside the
  # reader libraries are the libraries'.
  if [[ $target == fuzz_load_* ]]; then
    options=(-timeout=60)
    asan=$ASAN_OPTIONS:suppressions=$root/tests/fuzz/asan-readers.supp
  else
    options=(-timeout=10 -max_len=8192)
    asan=$ASAN_OPTIONS
  fi
  echo "== $target: $seconds s"
  # New inputs go to the build folder's corpus; the committed seeds stay as they are.
  if ! ASAN_OPTIONS=$asan "$build/tests/fuzz/$target" "$corpus" "$root/tests/fuzz/corpus/$target" \
      "${dictionary[@]}" "${options[@]}" -max_total_time="$seconds" -rss_limit_mb=2048 \
      -close_fd_mask=3 -print_final_stats=1 \
      -artifact_prefix="$findings/" >"$build/$target.log" 2>&1; then
    failed=1
    echo "$target FAILED; its log: $build/$target.log" >&2
    grep -E "ERROR|SUMMARY|Test unit written|runtime error" "$build/$target.log" | head -20 >&2 || true
  fi
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$build/$target.log" || true
done
exit $failed
