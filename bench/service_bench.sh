#!/usr/bin/env bash
# The parsing service's two goals: a cached listing answers in at most 5 ms, and an idle
# ferrodot-service holds at most 15 MB of resident memory. Prints the figures.
#
#   bench/service_bench.sh [requests=2000]
set -euo pipefail
cd "$(dirname "$0")/.."

requests=${1:-2000}
build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DFERRODOT_BUILD_TESTS=OFF \
      -DFERRODOT_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j 2 --target service_bench ferrodot-service >/dev/null

"$build/bench/service_bench" "$requests"

port=$((20000 + RANDOM % 20000))
# Nothing answers there: the idle service never reaches the internet.
FERRODOT_SITE_API=http://127.0.0.1:9 "$build/src/ferrodot-service" --listen "127.0.0.1:$port" \
    2>/dev/null &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
sleep 1
wget -q -O /dev/null --post-data 'do=update' "http://127.0.0.1:$port/api/" || true
sleep 1
rss_kb=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
trap - EXIT
verdict=$([ "$rss_kb" -le $((15 * 1024)) ] && echo met || echo MISSED)
awk -v kb="$rss_kb" -v verdict="$verdict" -v status="$status" 'BEGIN {
    printf "ferrodot-service idle RSS: %.1f MB (goal <= 15 MB): %s; exit on SIGTERM: %d\n",
           kb / 1024, verdict, status }'
