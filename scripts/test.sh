#!/usr/bin/env bash
# Installs, builds and runs the whole test suite: the format and layer checks, the normal build,
# clang-tidy over src/ with its compile commands, the sanitizer build, the ThreadSanitizer build of
# the tests without Qt, and each fuzz harness for a short while.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
scripts/check-format.sh
scripts/check-layers.sh
scripts/check-test-properties.sh build
(cd build && ctest --output-on-failure --timeout 600 -j 2)
scripts/tidy.sh

scripts/setup.sh --sanitize
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
scripts/check-test-properties.sh build-asan
(cd build-asan && ctest --output-on-failure --timeout 600 -j 2)

# Data races in the core and its tests, under ThreadSanitizer (without Qt, which is not built for
# it). Left out: the tests that start the Qt program.
scripts/setup.sh --tsan
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan_suppressions.txt"
# Older ThreadSanitizer runtimes cannot map their shadow memory under a randomised layout.
no_aslr=()
setarch "$(uname -m)" -R true 2>/dev/null && no_aslr=(setarch "$(uname -m)" -R)
scripts/check-test-properties.sh build-tsan -L core
(cd build-tsan && "${no_aslr[@]}" ctest --output-on-failure --timeout 600 -j 2 -L core \
    -E '^(UnattendedRunTest|BuiltInServiceRunTest|BuiltInListRunTest)\.')

# Every parser of outside input under the fuzzer for a short while (longer: scripts/fuzz.sh 300).
scripts/fuzz.sh 10
