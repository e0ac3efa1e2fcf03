#!/usr/bin/env bash
# Installs what the build needs on Debian 12 (only what is missing), then configures and builds.
#   scripts/setup.sh                 Release build in build/
#   scripts/setup.sh --sanitize      AddressSanitizer + UBSan build in build-asan/
#   scripts/setup.sh --tsan          ThreadSanitizer build of the tests without Qt in build-tsan/
#   scripts/setup.sh --packages-only only the Debian packages
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ make pkg-config git clang-format qt6-base-dev libgl-dev libcurl4-openssl-dev
          libssl-dev zlib1g-dev nlohmann-json3-dev ccache libmicrohttpd-dev libcpp-httplib-dev
          libgtest-dev libgmock-dev wget ffmpeg ninja-build
          ca-certificates libqrencode-dev zbar-tools libopencc-dev desktop-file-utils appstream
          fonts-noto-cjk fontconfig xdg-user-dirs dpkg-dev file fonts-dejavu-core dbus-daemon
          qt6-translations-l10n)
# Fuzzing (libFuzzer) and static analysis.
packages+=(clang clang-tidy libclang-rt-14-dev)
# Segmented downloads; the bench's timing.
packages+=(aria2 time)
bash scripts/install-packages.sh "${packages[@]}"

[ "${1:-}" = "--packages-only" ] && exit 0

dir=build
flags=(-DCMAKE_BUILD_TYPE=Release)
targets=()
case "${1:-}" in
    --sanitize)
        dir=build-asan
        flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DFERRODOT_SANITIZE=ON)
        ;;
    --tsan)
        # Qt is not built for ThreadSanitizer, so only the tests without it.
        dir=build-tsan
        flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DFERRODOT_TSAN=ON)
        targets=(--target core_tests)
        ;;
esac
[ -n "${CI:-}" ] && flags+=(-DFERRODOT_WERROR=ON)

# Ninja for a new build folder: it keeps both cores busy across targets.
[ -f "$dir/CMakeCache.txt" ] || ! command -v ninja >/dev/null || flags+=(-G Ninja)
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
