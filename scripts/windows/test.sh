#!/usr/bin/env bash
# Runs the Windows build's tests without Qt under wine (after scripts/windows/build.sh); further
# arguments go to ctest (e.g. -R '^HttpUrl').
set -euo pipefail
cd "$(dirname "$0")/../../build-windows"

# The prefix's wine server runs for the whole run and is booted before ctest starts: a server
# started by the first test would keep ctest's output pipe open and hang the run.
./wine-run.sh --start
trap './wine-run.sh --stop' EXIT
../scripts/check-test-properties.sh . -L core
ctest --output-on-failure --timeout 600 -j 2 -L core "$@"
