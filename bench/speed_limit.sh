#!/usr/bin/env bash
# The speed limit against a fast local media server: the real program (`ferrodot -a -e`) fetches
# a batch of episodes under [下载] 限速 from a server far faster than the limit, while the stream
# files are watched as they grow on disk (the server's own view would count what sits in socket
# buffers). Printed per run, once with one task at a time and once with two: the bytes fetched,
# the seconds during which some stream grew, the rate over those seconds and its share of the
# limit, and the most seconds a task's audio ended before its video.
#
#   bench/speed_limit.sh [limit-KB/s=4096] [episodes=2] [video-MB=20] [ferrodot=<build>/src/ferrodot]
#
# FERRODOT_BENCH_BUILD names the build folder (default build-bench), which must have been
# configured with -DFERRODOT_BUILD_TESTS=ON -DFERRODOT_BUILD_BENCH=ON; only ferrodot and
# program_bench are built. A fourth argument runs another build of the program instead.
set -euo pipefail
cd "$(dirname "$0")/.."

limit=${1:-4096}
episodes=${2:-2}
video_mb=${3:-20}
build=${FERRODOT_BENCH_BUILD:-build-bench}
server_rate=200  # MB/s per connection: the limit, not the server, sets the pace

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DFERRODOT_BUILD_TESTS=ON \
          -DFERRODOT_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$build" -j 2 --target ferrodot program_bench >/dev/null
program=${4:-$build/src/ferrodot}

work=$(mktemp -d)
server_pid=""
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/media"
seconds=$(( video_mb * 8 * 1049 / 6000 + 1 ))  # MiB at 6 Mbit/s
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=640x360:rate=25:duration=$seconds" \
       -c:v libx264 -preset ultrafast -b:v 6000k -minrate 6000k -maxrate 6000k -bufsize 2M \
       -x264-params nal-hrd=cbr -g 50 -movflags frag_keyframe+empty_moov+default_base_moof \
       -f mp4 "$work/media/video.m4s"
ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=440:duration=$seconds" -c:a aac -b:a 128k \
       -movflags frag_keyframe+empty_moov+default_base_moof -f mp4 "$work/media/audio.m4s"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 bench/media_server.py "$work/media" "$port" "$server_rate" &
server_pid=$!
python3 - "$port" <<'PY'
import socket, sys, time
for _ in range(100):
    try:
        socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1).close()
        break
    except OSError:
        time.sleep(0.1)
PY
echo "media: video $(( $(stat -c %s "$work/media/video.m4s") / 1024 )) KB," \
     "audio $(( $(stat -c %s "$work/media/audio.m4s") / 1024 )) KB; $episodes episodes;" \
     "limit $limit KB/s; $(nproc) cores; $program"
printf "%-16s %10s %8s %12s %9s %14s\n" "tasks at once" "fetched" "busy" "rate" "of limit" "audio early by"

for at_once in 1 2; do
    "$build/bench/program_bench" "$program" "http://127.0.0.1:$port" "$episodes" 1 \
        "$work/program" "$limit" "$at_once" "$work/streams" >/dev/null 2>&1
    python3 - "$work/streams" "$limit" "$at_once" <<'PY'
import sys
# first-growth last-growth bytes-then bytes name, per stream file as the disk saw it
rows = [line.split() for line in open(sys.argv[1])]
limit = float(sys.argv[2]) * 1024
spans = sorted((float(r[0]), float(r[1])) for r in rows)
busy, start, end = 0.0, None, None
for s, e in spans:  # the union of the times some stream grew
    if end is None or s > end:
        if end is not None:
            busy += end - start
        start, end = s, e
    else:
        end = max(end, e)
busy += end - start
fetched = sum(int(r[3]) - int(r[2]) for r in rows)
ends = {r[4]: float(r[1]) for r in rows}
early = max(ends[n] - ends[n.replace(".video.", ".audio.")] for n in ends if ".video." in n)
rate = fetched / busy
print("%-16s %8.1fMB %7.2fs %8.0f KB/s %8.1f%% %13.2fs" %
      (sys.argv[3], fetched / 1048576, busy, rate / 1024, 100 * rate / limit, early))
PY
done
