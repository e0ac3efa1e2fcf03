#!/usr/bin/env bash
# Puts the Windows x86_64 builds of the libraries the program links under build-windows-deps/ and
# prints the folder of the C libraries (the build's FERRODOT_WINDOWS_PREFIX) on standard output.
# They are unpacked from the cache folder (FERRODOT_WINDOWS_CACHE, by default ../shared/windows
# beside the repository) when it holds them; otherwise built from Debian's sources with the
# MinGW-w64 cross compiler, in the same versions and with the same options (build-deps.sh).
#   scripts/windows/deps.sh        curl, OpenSSL, libmicrohttpd, libqrencode
#   scripts/windows/deps.sh --qt   Qt as well (its prefix is build-windows-deps/qt6-mingw)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
out=${FERRODOT_WINDOWS_DEPS:-$repo/build-windows-deps}
cache=${FERRODOT_WINDOWS_CACHE:-$repo/../shared/windows}
want_qt=0
[ "${1:-}" = "--qt" ] && want_qt=1
mkdir -p "$out"

say() { echo "deps: $*" >&2; }

# unpack TARBALL FOLDER: unpacks the cached build into $out/FOLDER unless the same tarball is
# there already. The stamp is written last, so an interrupted unpack is redone.
unpack() {
    local tarball=$1 folder=$2 stamp
    stamp="$(basename "$tarball") $(stat -c '%s %Y' "$tarball")"
    if [ -f "$out/$folder/.unpacked" ] && [ "$(cat "$out/$folder/.unpacked")" = "$stamp" ]; then
        return 0
    fi
    say "unpacking $tarball"
    rm -rf "${out:?}/$folder"
    tar -xzf "$tarball" -C "$out"
    [ -d "$out/$folder" ] || { say "$tarball holds no $folder/"; return 1; }
    relocate "$out/$folder"
    echo "$stamp" >"$out/$folder/.unpacked"
}

# relocate PREFIX: the libraries were installed elsewhere; their pkg-config files and
# curl-config name that folder, so they are pointed at where they are now.
relocate() {
    local prefix=$1 old file
    [ -d "$prefix/lib/pkgconfig" ] || return 0
    old=$(sed -n 's/^prefix=//p' "$prefix"/lib/pkgconfig/*.pc | head -n 1)
    old=${old//\"/}
    [ -n "$old" ] && [ "$old" != "$prefix" ] || return 0
    for file in "$prefix"/lib/pkgconfig/*.pc "$prefix"/bin/*-config; do
        [ -f "$file" ] && sed -i "s|$old|$prefix|g" "$file"
    done
}

if [ -f "$cache/deps-mingw.tar.gz" ]; then
    unpack "$cache/deps-mingw.tar.gz" deps-mingw
elif [ ! -f "$out/deps-mingw/.built" ]; then
    say "no $cache/deps-mingw.tar.gz: building the libraries from Debian's sources"
    for library in curl microhttpd qrencode openssl; do
        MINGW_WORK=$out bash "$here/build-deps.sh" "$library" >&2
    done
    date -u +%FT%TZ >"$out/deps-mingw/.built"
fi

if ((want_qt)); then
    if [ -f "$cache/qt6-mingw-6.4.2.tar.gz" ]; then
        unpack "$cache/qt6-mingw-6.4.2.tar.gz" qt6-mingw
    elif [ ! -f "$out/qt6-mingw/.built" ]; then
        say "no $cache/qt6-mingw-6.4.2.tar.gz: building Qt from Debian's sources (about 45 minutes)"
        MINGW_WORK=$out bash "$here/build-qt.sh" >&2
        date -u +%FT%TZ >"$out/qt6-mingw/.built"
    fi
fi

echo "$out/deps-mingw"
