#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over src/ (or the files given), two files at a
# time, with the compile commands of build/ (scripts/setup.sh makes them). Fails on any finding.
#   scripts/tidy.sh [FILE...]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${FERRODOT_TIDY_BUILD:-build}
if [ ! -f "$build/compile_commands.json" ]; then
    echo "No $build/compile_commands.json: run scripts/setup.sh first." >&2
    exit 2
fi
files=("$@")
if ((${#files[@]} == 0)); then
    mapfile -t files < <(find src -name '*.cpp' | sort)
fi

# The build's flags are GCC's; clang does not know all of its warning options.
printf '%s\n' "${files[@]}" | xargs -P 2 -n 1 bash -c '
    if ! out=$(clang-tidy -p "$0" --quiet --extra-arg=-Wno-unknown-warning-option "$1" 2>&1); then
        printf "%s\n" "$out" | grep -v "warnings\? generated\.$" >&2
        exit 1
    fi' "$build" && echo "clang-tidy: no findings in ${#files[@]} files"
