#!/usr/bin/env bash
# The real program against its floor, side by side in one run: a batch of episodes from a local
# media server that limits every connection, fetched and joined
#   1. by hand with wget and ffmpeg (the floor),
#   2. by hand with aria2c over 8 connections per file and ffmpeg,
#   3. by `ferrodot -a -e` with one connection per file (wget),
#   4. by `ferrodot -a -e` with 8 connections per file (aria2c).
# Each runs the same number of episodes at once (2). Printed: seconds to the last joined file, the
# program's own CPU seconds (its threads only, from /proc/PID/stat), its peak RSS, and ratios.
#
#   bench/program_batch.sh [episodes=5] [video-MB=40] [MB/s-per-connection=20]
set -euo pipefail
cd "$(dirname "$0")/.."

episodes=${1:-5}
video_mb=${2:-40}
rate=${3:-20}
concurrent=2
build=${FERRODOT_BENCH_BUILD:-build-bench}
agent="Mozilla/5.0 (Windows NT 6.1; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/83.0.4103.116 Safari/537.36"
referer="https://www.bilibili.com/"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DFERRODOT_BUILD_TESTS=ON \
      -DFERRODOT_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j 2 --target ferrodot program_bench >/dev/null

work=$(mktemp -d)
server_pid=""
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Media like DASH streams: fragmented MP4, video only at a constant bit rate, and audio only.
mkdir -p "$work/media"
seconds=$(( video_mb * 8 * 1049 / 6000 + 1 ))  # MiB at 6 Mbit/s
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=640x360:rate=25:duration=$seconds" \
       -c:v libx264 -preset ultrafast -b:v 6000k -minrate 6000k -maxrate 6000k -bufsize 2M \
       -x264-params nal-hrd=cbr -g 50 -movflags frag_keyframe+empty_moov+default_base_moof \
       -f mp4 "$work/media/video.m4s"
ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=440:duration=$seconds" -c:a aac -b:a 128k \
       -movflags frag_keyframe+empty_moov+default_base_moof -f mp4 "$work/media/audio.m4s"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 bench/media_server.py "$work/media" "$port" "$rate" &
server_pid=$!
base="http://127.0.0.1:$port"
python3 - "$port" <<'PY'
import socket, sys, time
for _ in range(100):
    try:
        socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1).close()
        break
    except OSError:
        time.sleep(0.1)
PY
echo "media: video $(( $(stat -c %s "$work/media/video.m4s") / 1048576 )) MB," \
     "audio $(( $(stat -c %s "$work/media/audio.m4s") / 1024 )) KB; $episodes episodes," \
     "$concurrent at a time; $rate MB/s per connection; $(nproc) cores"

# By hand: per episode both streams at once, then the join, as the program runs them.
export base agent referer
by_hand() {  # tool folder cid
    local tool=$1 out=$2 cid=$3 s
    for s in video audio; do
        if [ "$tool" = wget ]; then
            wget -q -c --prefer-family=IPv4 -U "$agent" --header "Referer: $referer" \
                 -O "$out/$cid.$s.m4s" "$base/$s.m4s" &
        else
            aria2c -q --no-conf=true -c --file-allocation=none -x 8 -s 8 -k 1M -U "$agent" \
                   --header "Referer: $referer" -d "$out" -o "$cid.$s.m4s" "$base/$s.m4s" &
        fi
    done
    wait
    ffmpeg -nostdin -hide_banner -loglevel error -i "$out/$cid.video.m4s" \
           -i "$out/$cid.audio.m4s" -c copy "$out/$cid.tmp.mp4"
    mv "$out/$cid.tmp.mp4" "$out/episode $cid.mp4"
    rm -f "$out/$cid.video.m4s" "$out/$cid.audio.m4s"
}
export -f by_hand

run_by_hand() {  # tool; wall time and the CPU of every tool it ran
    rm -rf "$work/hand" && mkdir -p "$work/hand"
    seq 1 "$episodes" > "$work/episodes"
    /usr/bin/time -f "wall_s=%e cpu_s=%U %S" -o "$work/hand.time" \
        xargs -a "$work/episodes" -P "$concurrent" -I{} bash -c "by_hand $1 '$work/hand' {}"
    [ "$(ls "$work/hand" | grep -c '^episode ')" -eq "$episodes" ] || { echo "by hand with $1 failed" >&2; exit 1; }
    awk '{ sub("cpu_s=", "", $2); printf "%s cpu_s=%.3f\n", $1, $2 + $3 }' "$work/hand.time"
}

run_program() {  # connections
    "$build/bench/program_bench" "$build/src/ferrodot" "$base" "$episodes" "$1" "$work/program"
}

field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" <<< "$2"; }

wget_hand=$(run_by_hand wget)
aria_hand=$(run_by_hand aria2c)
prog1=$(run_program 1)
prog8=$(run_program 8)

awk -v w="$(field wall_s "$wget_hand")" -v a="$(field wall_s "$aria_hand")" \
    -v p1="$(field wall_s "$prog1")" -v c1="$(field cpu_s "$prog1")" -v r1="$(field rss_kb "$prog1")" \
    -v p8="$(field wall_s "$prog8")" -v c8="$(field cpu_s "$prog8")" -v r8="$(field rss_kb "$prog8")" \
    -v fc="$(field cpu_s "$wget_hand")" 'BEGIN {
    printf "%-34s %9s %12s %10s %s\n", "", "last file", "own CPU", "peak RSS", "ratio"
    printf "%-34s %8.2fs %12s %10s %s\n", "wget by hand (floor)", w, "-", "-", "1.000"
    printf "%-34s %8.2fs %12s %10s %.3f of wget\n", "aria2c by hand, 8 connections", a, "-", "-", a / w
    printf "%-34s %8.2fs %11.2fs %8.1fMB %.3f of wget by hand\n", "ferrodot, 1 connection", p1, c1, r1 / 1024, p1 / w
    printf "%-34s %8.2fs %11.2fs %8.1fMB %.3f of aria2c by hand\n", "ferrodot, 8 connections", p8, c8, r8 / 1024, p8 / a
    printf "ferrodot 1 -> 8 connections: %.2fx faster\n", p1 / p8
    printf "floor CPU (wget + ffmpeg by hand): %.2fs; ferrodot own CPU with 1 connection: %.1f%% of it\n", fc, 100 * c1 / fc
}'
