#!/usr/bin/env bash
# Usage: tools/make-deb.sh — installs what is missing, makes the release build
# in build/deb and the Debian package from it; prints the package's path.
# Install it with: sudo apt-get install ./build/deb/zelvoro_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build/deb -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DZELVORO_TESTS=OFF -DZELVORO_BENCH=OFF -DZELVORO_SANITIZE=OFF >/dev/null
cmake --build build/deb
rm -f build/deb/zelvoro_*.deb
(cd build/deb && cpack -G DEB >/dev/null)
deb=$(ls build/deb/zelvoro_*.deb)
echo "$deb"
