#!/usr/bin/env bash
# Builds the Debian package (without the tests) into build-package/.
#   scripts/package.sh
# Install it with: sudo apt install ./build-package/ferrodot_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --packages-only
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DFERRODOT_BUILD_TESTS=OFF >/dev/null
cmake --build build-package -j "$(nproc)"
(cd build-package && cpack -G DEB)
ls -1 build-package/ferrodot_*.deb
