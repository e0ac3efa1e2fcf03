#!/usr/bin/env bash
# Installs, builds and runs the whole test suite: the normal build, the sanitizer build, and each
# fuzz harness for a short while.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
scripts/check-format.sh
(cd build && ctest --output-on-failure -j 2)

scripts/setup.sh --sanitize
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest --output-on-failure -j 2)

# Every parser of outside input under the fuzzer for a short while (longer: scripts/fuzz.sh 300).
scripts/fuzz.sh 10
