#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over the files of src/ that the build compiles
# (or the files given), two files at a time, with the compile commands of build/
# (scripts/setup.sh makes them). Fails on any finding.
# A file found clean is remembered under a key of what clang-tidy would read (scripts/tidy_key.py)
# in FERRODOT_TIDY_CACHE (default ~/.cache/ferrodot-tidy) and not checked again while that holds.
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
    # The files this build compiles: the other system's half of src/os is not among them.
    mapfile -t files < <(python3 -c '
import json, os, sys
root = os.getcwd()
for e in json.load(open(sys.argv[1])):
    path = os.path.relpath(os.path.join(e["directory"], e["file"]), root)
    if path.startswith("src/") and path.endswith(".cpp"): print(path)' \
        "$build/compile_commands.json" | sort -u)
fi

cache=${FERRODOT_TIDY_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ferrodot-tidy}
mkdir -p "$cache"
export cache
checked_file=$(mktemp)
trap 'rm -f "$checked_file"' EXIT
export checked_file

# The build's flags are GCC's; clang does not know all of its warning options.
printf '%s\n' "${files[@]}" | xargs -P 2 -n 1 bash -c '
    key=$(python3 scripts/tidy_key.py "$0" "$1" 2>/dev/null || true)
    [ -n "$key" ] && [ -f "$cache/$key" ] && exit 0
    echo >>"$checked_file"
    if ! out=$(clang-tidy -p "$0" --quiet --extra-arg=-Wno-unknown-warning-option "$1" 2>&1); then
        printf "%s\n" "$out" | grep -v "warnings\? generated\.$" >&2
        exit 1
    fi
    [ -z "$key" ] || touch "$cache/$key"' "$build"
checked=$(wc -l <"$checked_file")
echo "clang-tidy: no findings in ${#files[@]} files ($checked checked, the rest unchanged since a clean check)"
