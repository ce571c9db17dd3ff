#!/bin/bash
# Installs the Debian 12 packages that building and testing ob4console need,
# when any of them is missing.
set -euo pipefail
# clang and its runtime (libFuzzer and the sanitizers) build the fuzz targets;
# the image checks call libtiff, libjpeg, GDCM and HDF5 themselves.
packages=(cmake make g++ libinsighttoolkit5-dev libdlib-dev libgtest-dev libbenchmark-dev
  zlib1g-dev libpng-dev libtiff-dev libjpeg62-turbo-dev libgdcm-dev libhdf5-dev clang
  libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y "${missing[@]}"
fi
