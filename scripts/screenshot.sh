#!/usr/bin/env bash
# Screenshots of the main window (full and narrow width, parsed, downloading), the settings and
# API settings windows, the task list (its context menu, a failed row's reason) and the QR log-in
# dialog into docs/, rendered offscreen from real starts in temporary program folders.
#   scripts/screenshot.sh [output folder]
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-docs}"

# Chinese captions need a CJK font.
if ! fc-list 2>/dev/null | grep -qi "Noto Sans CJK"; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
        fonts-noto-cjk fontconfig
fi

[ -d build ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j 2 --target ferrodot_screenshot
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen build/tools/ferrodot_screenshot "$out"
