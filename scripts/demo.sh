#!/bin/bash
# The README's first command: installs what is missing, builds, generates a
# small grey-level volume of tubes whose radii are known, and runs the whole
# road on it in ./sample: binary image, skeleton, tree, the radii by each of
# the five methods, smoothing, tip extension, branch conversion and a level-set
# segmentation. Its last output is the table of the measured radii against the
# true ones.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
ob4console="$build/src/ob4console"
sample="$root/sample"
mkdir -p "$sample"
cd "$sample"

# Runs one step and stops the demo unless it ends with exit code 0.
step() {
  echo "+ ob4console $*"
  local code=0
  "$ob4console" "$@" || code=$?
  if [ "$code" -ne 0 ]; then
    echo "exit code $code: the demo stops here" >&2
    exit 1
  fi
}

# 64^3 voxels of spacing 1: a trunk along z at x = y = 32 (radius 4), two side
# branches (3 and 2.5) and a twig (2), values 40 outside and 210 inside, with
# noise. truth.txt lists the tubes with their radii.
"$build/scripts/ob4sample" image.nii 64 truth.txt
echo "Sample volume: $sample/image.nii, its tubes: $sample/truth.txt"

# Grey-level volume to binary, skeleton and tree.
step -i image.nii -o binary.nii -a Thresholding -p Min=127
step -i binary.nii -o skeleton.nii -a SkeletonFromBinary
step -i skeleton.nii -o tree.txt -a TreeFromSkeleton

# The radius at every node of the traced tree, by each method: the ray-cast ones
# on the binary image, the edge-profile and vesselness ones on the grey levels.
step -i binary.nii -t tree.txt -o radii-binary-cross-section.txt -a RadiiFromBinaryCrossSection
step -i binary.nii -t tree.txt -o radii-binary-omnidirectional.txt \
  -a RadiiFromBinaryOmnidirectional
step -i image.nii -t tree.txt -o radii-erfc-cross-section.txt -a RadiiFromCrossSectionErfcMatching
step -i image.nii -t tree.txt -o radii-erfc-omnidirectional.txt \
  -a RadiiFromOmnidirectionalErfcMatching
step -i image.nii -t tree.txt -o radii-vesselness.txt -a RadiiFromMultiscaleVesselness \
  -p StdevMin=1 -p StdevMax=4

# Smooth one measured tree, grow its tips to the ends of the tubes (the thinning
# leaves them about a radius short), and store its branches in the short form.
step -t radii-erfc-cross-section.txt -o smooth-centerlines.txt -a SmoothCenterlines
step -t smooth-centerlines.txt -o smooth.txt -a SmoothRadii
step -i image.nii -t smooth.txt -o extended.txt -a ExtendBranches -p Sigma=2
step -t extended.txt -o short-branches.txt -a ConvertBranches -p Format=Short

# A level-set segmentation from a seed inside the trunk.
step -i image.nii -o vessels.nii -a LevelSetChanVeseDense -x 32 -y 32 -z 32 -p Iterations=20

echo "Results: $sample"
echo
"$build/scripts/ob4radiusreport" truth.txt \
  RadiiFromBinaryCrossSection=radii-binary-cross-section.txt \
  RadiiFromBinaryOmnidirectional=radii-binary-omnidirectional.txt \
  RadiiFromCrossSectionErfcMatching=radii-erfc-cross-section.txt \
  RadiiFromOmnidirectionalErfcMatching=radii-erfc-omnidirectional.txt \
  RadiiFromMultiscaleVesselness=radii-vesselness.txt
