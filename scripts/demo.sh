#!/bin/bash
# The README's first command: installs what is missing, builds, generates a
# small grey-level volume and runs the help text's pipeline on it in ./sample.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
ob4console="$build/src/ob4console"
sample="$root/sample"
mkdir -p "$sample"
cd "$sample"

# Runs one step and stops the demo unless it ends with the expected exit code.
step() {
  local expected=$1
  shift
  echo "+ ob4console $*"
  local code=0
  "$ob4console" "$@" || code=$?
  if [ "$code" -ne "$expected" ]; then
    echo "exit code $code, expected $expected" >&2
    exit 1
  fi
}

"$build/scripts/ob4sample" image.nii 64
echo "Sample volume: $sample/image.nii"

# Every tool with its parameters and defaults; no tool is called dummy (exit 8).
step 8 -v -o dummy -a dummy
# The help text's pipeline: binarise, thin to a skeleton, trace the skeleton into
# a tree, and measure the vessel radius at every node of that tree.
step 0 -i image.nii -o thresholded.nii -a Thresholding -p Min=127
step 0 -i thresholded.nii -o skelet.nii -a SkeletonFromBinary
step 0 -i skelet.nii -o tree.txt -a TreeFromSkeleton
step 0 -i image.nii -t tree.txt -o out.txt -a RadiiFromMultiscaleVesselness -p StdevMin=1 -p StdevMax=4
echo "Measured tree: $sample/out.txt"
