#!/usr/bin/env bash
# Builds the fuzz harnesses (clang, libFuzzer, ASan + UBSan) in build-fuzz/ and runs each for
# SECONDS (default 60), starting from its seeds in fuzz/corpus/<name>/. Inputs found on the way
# go to build-fuzz/corpus/<name>/ and crashing inputs to build-fuzz/crashes/.
#   scripts/fuzz.sh [SECONDS] [NAME...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true

flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DFERRODOT_FUZZ=ON -DFERRODOT_BUILD_TESTS=OFF)
# No -Werror: the normal build holds the warnings; clang's own extra ones must not stop fuzzing.
[ -f build-fuzz/CMakeCache.txt ] || ! command -v ninja >/dev/null || flags+=(-G Ninja)
CC=clang CXX=clang++ cmake -S . -B build-fuzz "${flags[@]}" >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzzers

names=("$@")
if ((${#names[@]} == 0)); then
    for dir in fuzz/corpus/*/; do names+=("$(basename "$dir")"); done
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p build-fuzz/crashes
failed=()
for name in "${names[@]}"; do
    mkdir -p "build-fuzz/corpus/$name"
    echo "== $name: ${seconds}s"
    if ! "build-fuzz/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="build-fuzz/crashes/$name-" \
        "build-fuzz/corpus/$name" "fuzz/corpus/$name" 2>"build-fuzz/$name.log"; then
        tail -n 60 "build-fuzz/$name.log"
        failed+=("$name")
    else
        grep -E '^stat::(number_of_executed_units|new_units_added)' "build-fuzz/$name.log" || true
    fi
done
if ((${#failed[@]})); then
    echo "Fuzzing found faults in: ${failed[*]} (inputs in build-fuzz/crashes/)"
    exit 1
fi
