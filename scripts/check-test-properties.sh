#!/usr/bin/env bash
# Every test of a build folder carries a time-out and a label, so a hung test fails with its name
# instead of holding CI until its own limit.
#   scripts/check-test-properties.sh build [ctest selection, e.g. -L core]
set -euo pipefail
dir=${1:-build}
shift || true
(cd "$dir" && ctest --show-only=json-v1 "$@") | python3 -c '
import json, sys
tests = json.load(sys.stdin)["tests"]
bad = []
for test in tests:
    props = {p["name"]: p["value"] for p in test.get("properties", [])}
    if not props.get("TIMEOUT") or not props.get("LABELS"):
        bad.append(test["name"])
if not tests:
    sys.exit("no tests found")
if bad:
    sys.exit("tests without TIMEOUT or LABELS: " + ", ".join(bad[:20]))
print("every test has a time-out and a label")
'
