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

# Every tool with its parameters and defaults; no tool is named dummy (exit 8).
step 8 -v -o dummy -a dummy
# The framework's own tool: cropping is not provided, so it always fails (exit 9).
step 9 -v -i image.nii -o cropped.nii -a Cropping -x 1 -y 2 -z 3
