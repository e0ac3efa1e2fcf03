#!/usr/bin/env bash
# A batch of episodes from a local HTTP server, downloaded with wget and joined with ffmpeg
# twice: through the program's download engine (task table, queue clock, workers) and by hand
# with the same commands. Prints the ratio of wall times, the program's own CPU time against the
# CPU time of the hand-run floor, and the program's peak memory.
#
#   bench/download_batch.sh [episodes=5] [concurrent=2] [video-MB=50] [audio-MB=5]
set -euo pipefail
cd "$(dirname "$0")/.."

episodes=${1:-5}
concurrent=${2:-2}
video_mb=${3:-50}
audio_mb=${4:-5}
build=build-bench
agent="Mozilla/5.0 (Windows NT 6.1; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/83.0.4103.116 Safari/537.36"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DFERRODOT_BUILD_TESTS=OFF \
      -DFERRODOT_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j 2 --target download_bench >/dev/null

work=$(mktemp -d)
server_pid=""
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Media like DASH streams: fragmented MP4, video only (constant bit rate) and audio only.
mkdir -p "$work/media"
seconds=$(( video_mb * 8 * 1049 / 6000 + 1 ))  # MiB at 6 Mbit/s
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=640x360:rate=25:duration=$seconds" \
       -c:v libx264 -preset ultrafast -b:v 6000k -minrate 6000k -maxrate 6000k -bufsize 2M \
       -x264-params nal-hrd=cbr -g 50 -movflags frag_keyframe+empty_moov+default_base_moof \
       -f mp4 "$work/media/video.m4s"
ffmpeg -nostdin -v error -f lavfi -i "anoisesrc=d=$(( audio_mb * 11 )):c=white:r=48000" -ac 2 \
       -sample_fmt s16p -c:a alac -movflags frag_keyframe+empty_moov+default_base_moof \
       -f mp4 "$work/media/audio.m4s"
echo "media: video $(( $(stat -c %s "$work/media/video.m4s") / 1048576 )) MB," \
     "audio $(( $(stat -c %s "$work/media/audio.m4s") / 1048576 )) MB;" \
     "$episodes episodes, $concurrent at a time"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$work/media" "$port" >/dev/null 2>&1 &
server_pid=$!
base="http://127.0.0.1:$port"
for _ in $(seq 100); do curl -sf -o /dev/null "$base/" && break; sleep 0.05; done

# The floor: per episode both streams at once, then the join, as the program runs them.
export base agent
by_hand() {
    local out=$1 cid=$2
    wget -c --prefer-family=IPv4 -U "$agent" --header "Referer: https://www.bilibili.com/" \
         --progress=bar:force:noscroll -O "$out/$cid.video.m4s" -- "$base/video.m4s" 2>/dev/null &
    wget -c --prefer-family=IPv4 -U "$agent" --header "Referer: https://www.bilibili.com/" \
         --progress=bar:force:noscroll -O "$out/$cid.audio.m4s" -- "$base/audio.m4s" 2>/dev/null &
    wait
    ffmpeg -nostdin -hide_banner -loglevel error -i "$out/$cid.video.m4s" \
           -i "$out/$cid.audio.m4s" -c copy "$out/$cid.tmp.mp4"
    mv "$out/$cid.tmp.mp4" "$out/episode $cid.mp4"
    rm -f "$out/$cid.video.m4s" "$out/$cid.audio.m4s"
}
export -f by_hand

run_floor() {
    mkdir -p "$work/floor" && rm -f "$work/floor"/*
    /usr/bin/time -f "%e %U %S" -o "$work/floor.time" bash -c \
        "seq 1 $episodes | xargs -P $concurrent -I{} bash -c 'by_hand \"$work/floor\" {}'"
    read -r wall user sys < "$work/floor.time"
    echo "floor_wall=$wall floor_cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')"
}

run_program() {  # period of the queue clock in ms
    mkdir -p "$work/program" && rm -f "$work/program"/*
    "$build/bench/download_bench" "$base" "$episodes" "$concurrent" "$work/program" "$1"
}

# Median of one field over the runs in a file of "name=value ..." lines.
median() {
    tr ' ' '\n' < "$1" | sed -n "s/^$2=//p" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

runs=3
run_floor > /dev/null  # warms the caches
for _ in $(seq $runs); do
    run_floor >> "$work/floor.runs"
    run_program 750 >> "$work/clock.runs"
    run_program 20 >> "$work/fast.runs"
done

floor_wall=$(median "$work/floor.runs" floor_wall)
floor_cpu=$(median "$work/floor.runs" floor_cpu)
clock_wall=$(median "$work/clock.runs" wall_s)
fast_wall=$(median "$work/fast.runs" wall_s)
batch_cpu=$(median "$work/clock.runs" cpu_batch_s)
total_cpu=$(median "$work/clock.runs" cpu_total_s)
rss=$(median "$work/clock.runs" max_rss_kb)

awk -v fw="$floor_wall" -v fc="$floor_cpu" -v cw="$clock_wall" -v qw="$fast_wall" \
    -v bc="$batch_cpu" -v tc="$total_cpu" -v rss="$rss" -v runs="$runs" 'BEGIN {
    printf "medians of %d runs\n", runs
    printf "by hand (floor):            wall %.2f s, CPU of wget+ffmpeg+rm %.2f s\n", fw, fc
    printf "program, clock 750 ms:      wall %.2f s, ratio %.3f\n", cw, cw / fw
    printf "program, clock 20 ms:       wall %.2f s, ratio %.3f\n", qw, qw / fw
    printf "program own CPU, batch:     %.3f s = %.2f%% of the floor CPU\n", bc, 100 * bc / fc
    printf "program own CPU, with start-up: %.3f s\n", tc
    printf "program peak memory:        %.1f MB\n", rss / 1024
}'
