#!/usr/bin/env bash
# Installs the Windows cross tools on Debian 12 (only what is missing): MinGW-w64 GCC with posix
# threads, Debian's MinGW zlib, wine to run the tests, NSIS for the installer, and the host's Qt
# tools (moc, rcc, uic) that a cross-built Qt uses.
set -euo pipefail

packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
          libz-mingw-w64-dev wine wine64 nsis qt6-base-dev-tools ninja-build)
bash "$(dirname "$0")/../install-packages.sh" "${packages[@]}"
