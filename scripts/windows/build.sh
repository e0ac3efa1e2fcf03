#!/usr/bin/env bash
# Cross-builds for Windows x86_64 in build-windows/: the core library, ferrodot-service.exe and the
# test programs without Qt (label "core"). Installs the cross tools and puts the libraries in
# place first (packages.sh, deps.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."

bash scripts/windows/packages.sh
prefix=$(bash scripts/windows/deps.sh)

dir=build-windows
flags=(-G Ninja -DCMAKE_BUILD_TYPE=Release
       -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake"
       -DFERRODOT_WINDOWS_PREFIX="$prefix")
[ -n "${CI:-}" ] && flags+=(-DFERRODOT_WERROR=ON)
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)" --target ferrodot-service core_tests
