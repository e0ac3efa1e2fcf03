#!/usr/bin/env bash
# Installs, builds and runs the whole test suite: the format and layer checks, the normal build,
# clang-tidy over src/ with its compile commands, the sanitizer build, the ThreadSanitizer build of
# the tests without Qt, each fuzz harness for a short while, and with FERRODOT_WINDOWS=1 the
# Windows cross-build of the core with its tests under wine. Ends with a table of each step's wall
# and CPU time.
set -euo pipefail
cd "$(dirname "$0")/.."

timings=()
# cpu_ms: milliseconds of CPU used so far by this script's finished children (user + system).
# Set, not printed: in a pipe or $(...) `times` would run in a new process without children.
times_file=$(mktemp)
cpu_ms=0
note_cpu() {
    times >"$times_file"
    local line field total=0
    line=$(tail -n 1 "$times_file")
    for field in $line; do
        [[ $field =~ ^([0-9]+)m([0-9]+)\.([0-9]{3})s$ ]] || continue
        total=$((total + BASH_REMATCH[1] * 60000 + 10#${BASH_REMATCH[2]} * 1000 + 10#${BASH_REMATCH[3]}))
    done
    cpu_ms=$total
}
# step NAME COMMAND...: runs the command and notes its wall and CPU time.
step() {
    local name=$1
    shift
    local start=${EPOCHREALTIME/./} before
    note_cpu
    before=$cpu_ms
    "$@"
    note_cpu
    local wall=$(((${EPOCHREALTIME/./} - start) / 1000000))
    timings+=("$(printf '%-28s %6d s wall %6d s CPU' "$name" "$wall" $(((cpu_ms - before) / 1000)))")
}
print_timings() {
    rm -f "$times_file"
    echo "== time per step"
    printf '%s\n' "${timings[@]}"
}
trap print_timings EXIT

step "packages, configure, build" scripts/setup.sh
step "format and layer checks" bash -c 'scripts/check-format.sh && scripts/check-layers.sh &&
    scripts/check-test-properties.sh build'
step "tests" bash -c 'cd build && ctest --output-on-failure --timeout 600 -j 2'
step "clang-tidy" scripts/tidy.sh

step "ASan+UBSan build" scripts/setup.sh --sanitize
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
step "ASan+UBSan tests" bash -c 'scripts/check-test-properties.sh build-asan &&
    cd build-asan && ctest --output-on-failure --timeout 600 -j 2'

# Data races in the core and its tests, under ThreadSanitizer (without Qt, which is not built for
# it). Left out: the tests that start the Qt program.
step "TSan build" scripts/setup.sh --tsan
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan_suppressions.txt"
# Older ThreadSanitizer runtimes cannot map their shadow memory under a randomised layout.
no_aslr=()
setarch "$(uname -m)" -R true 2>/dev/null && no_aslr=(setarch "$(uname -m)" -R)
tsan_tests() {
    scripts/check-test-properties.sh build-tsan -L core
    (cd build-tsan && "${no_aslr[@]}" ctest --output-on-failure --timeout 600 -j 2 -L core \
        -E '^(UnattendedRunTest|BuiltInServiceRunTest|BuiltInListRunTest)\.')
}
step "TSan tests" tsan_tests

# Every parser of outside input under the fuzzer for a short while (longer: scripts/fuzz.sh 300).
step "fuzz build and runs" scripts/fuzz.sh 10

# The core, the stand-alone service and their tests cross-built for Windows, the tests run under
# wine (Release, no sanitizers). Only when asked (FERRODOT_WINDOWS=1) while not every core test
# program links for Windows yet.
if [ "${FERRODOT_WINDOWS:-0}" = 1 ]; then
    step "Windows build" scripts/windows/build.sh
    step "Windows tests" scripts/windows/test.sh
fi
