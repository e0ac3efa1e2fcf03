#!/usr/bin/env bash
# Cross-builds Qt 6.4.2 (Debian's qt6-base 6.4.2+dfsg source) for Windows x86_64 into
# $MINGW_WORK/qt6-mingw: Core, Gui, Widgets, Network and the windows platform plugin, shared, with
# the host's moc, rcc and uic (qt6-base-dev-tools). About 45 minutes on 2 cores.
#   MINGW_WORK=FOLDER build-qt.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
toolchain=$(cd "$here/../../cmake" && pwd)/mingw-w64-x86_64.cmake
W=${MINGW_WORK:?MINGW_WORK names the work folder}
mkdir -p "$W/sources" "$W/logs"
src=$(find "$W/sources" -maxdepth 1 -type d -name 'qt6-base-6.4.2*' | head -n 1)
if [ -z "$src" ]; then
    (cd "$W/sources" && apt-get source -qq qt6-base) || {
        echo "apt-get source qt6-base failed: it needs a deb-src entry (see build-deps.sh)" >&2
        exit 1
    }
    src=$(find "$W/sources" -maxdepth 1 -type d -name 'qt6-base-6.4.2*' | head -n 1)
fi
[ -n "$src" ] || { echo "Debian's qt6-base source is not 6.4.2" >&2; exit 1; }

build=$W/qt-build
# DirectWrite 3 off as well as Direct2D: the platform plugin needs QtGui's DirectWrite font
# database whenever directwrite3 is on, and QtGui builds it only with Direct2D.
/usr/bin/time -f "qt configure: %e s wall" nice -n 10 cmake -G Ninja -S "$src" -B "$build" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_INSTALL_PREFIX="$W/qt6-mingw" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF \
    -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_testlib=OFF -DFEATURE_dbus=OFF \
    -DFEATURE_gui=ON -DFEATURE_widgets=ON -DFEATURE_network=ON \
    -DINPUT_openssl=no -DFEATURE_openssl=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF \
    -DFEATURE_zstd=OFF -DFEATURE_pkg_config=OFF -DFEATURE_system_zlib=OFF \
    -DFEATURE_androiddeployqt=OFF >"$W/logs/qt-configure.log" 2>&1 ||
    { tail -n 40 "$W/logs/qt-configure.log" >&2; exit 1; }
/usr/bin/time -f "qt build: %e s wall" nice -n 10 ninja -C "$build" -j2 >"$W/logs/qt-build.log" 2>&1 ||
    { grep -m 5 -E 'error:|FAILED' "$W/logs/qt-build.log" >&2; exit 1; }
nice -n 10 ninja -C "$build" install >/dev/null
