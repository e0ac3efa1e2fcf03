#!/usr/bin/env bash
# Cross-builds one C library the program links, which Debian has no MinGW package of, from
# Debian's own source (apt-get source, which needs a deb-src entry) into $MINGW_WORK/deps-mingw.
# zlib is Debian's libz-mingw-w64-dev. Each step is timed (wall, user, sys).
#   MINGW_WORK=FOLDER build-deps.sh curl|microhttpd|qrencode|openssl
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
toolchain=$(cd "$here/../../cmake" && pwd)/mingw-w64-x86_64.cmake
W=${MINGW_WORK:?MINGW_WORK names the work folder}
P=$W/deps-mingw
TIME='%e s wall, %U s user, %S s sys'
mkdir -p "$P" "$W/sources" "$W/deps-build" "$W/logs"

# debian_source PACKAGE VERSION: the folder of Debian's source of PACKAGE, which must be of
# upstream VERSION (the version the cached build has).
debian_source() {
    local package=$1 version=$2 dir
    dir=$(find "$W/sources" -maxdepth 1 -type d -name "$package-*" | head -n 1)
    if [ -z "$dir" ]; then
        if ! (cd "$W/sources" && apt-get source -qq "$package" >"$W/logs/$package-source.out" 2>&1); then
            cat "$W/logs/$package-source.out" >&2
            echo "apt-get source $package failed; it needs a deb-src entry, e.g." \
                 "/etc/apt/sources.list.d/debian-src.sources holding Types: deb-src, the URIs of" \
                 "the deb entry, Suites: bookworm bookworm-updates bookworm-security (as security)," \
                 "Components: main, Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg;" \
                 "then apt-get update" >&2
            exit 1
        fi
        dir=$(find "$W/sources" -maxdepth 1 -type d -name "$package-*" | head -n 1)
    fi
    case "$(basename "$dir")" in
        "$package-$version" | "$package-$version"[+.~-]*) echo "$dir" ;;
        *)
            echo "Debian's source is $(basename "$dir"), the build expects $package $version" >&2
            exit 1
            ;;
    esac
}

cmake_build() {  # NAME SOURCE-FOLDER CMAKE-OPTIONS...
    local name=$1 src=$2
    shift 2
    rm -rf "$W/deps-build/$name"
    /usr/bin/time -f "$name configure: $TIME" nice -n 10 cmake -G Ninja -S "$src" \
        -B "$W/deps-build/$name" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DFERRODOT_WINDOWS_PREFIX="$P" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$P" "$@" >"$W/logs/$name-configure.out"
    /usr/bin/time -f "$name build: $TIME" nice -n 10 ninja -C "$W/deps-build/$name" -j2 \
        >"$W/logs/$name-build.out" || { tail -n 30 "$W/logs/$name-build.out" >&2; exit 1; }
    nice -n 10 ninja -C "$W/deps-build/$name" install >/dev/null
}

case "${1:-}" in
curl)  # Schannel (the system's TLS), no OpenSSL; zlib from libz-mingw-w64-dev; HTTP/HTTPS only
    src=$(debian_source curl 7.88.1)
    cmake_build curl "$src" \
        -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=ON -DBUILD_TESTING=OFF -DENABLE_UNICODE=ON \
        -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_ZLIB=ON -DCURL_BROTLI=OFF \
        -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DCURL_USE_LIBSSH2=OFF \
        -DCURL_USE_LIBPSL=OFF -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON -DENABLE_MANUAL=OFF
    ;;
microhttpd)  # no HTTPS: the service listens on loopback unless told otherwise
    src=$(debian_source libmicrohttpd 0.9.75)
    rm -rf "$W/deps-build/mhd" && cp -a "$src" "$W/deps-build/mhd" && cd "$W/deps-build/mhd"
    /usr/bin/time -f "microhttpd configure: $TIME" nice -n 10 ./configure \
        --host=x86_64-w64-mingw32 --prefix="$P" --disable-https --without-gnutls --disable-doc \
        --disable-examples --disable-curl --enable-shared --disable-static \
        >"$W/logs/mhd-configure.out" 2>&1 || { tail -n 30 "$W/logs/mhd-configure.out" >&2; exit 1; }
    /usr/bin/time -f "microhttpd build: $TIME" nice -n 10 make -j2 >"$W/logs/mhd-make.out" 2>&1 ||
        { tail -n 30 "$W/logs/mhd-make.out" >&2; exit 1; }
    nice -n 10 make install >/dev/null
    ;;
qrencode)  # the library alone, as a DLL
    src=$(debian_source qrencode 4.1.1)
    cmake_build qrencode "$src" \
        -DBUILD_SHARED_LIBS=ON -DWITH_TOOLS=NO -DWITH_TESTS=NO
    ;;
openssl)  # static libcrypto and libssl for the hashes and HMAC; the host's version
    version=$(dpkg-query -W -f='${Version}' libssl-dev)
    version=${version%%-*}
    src=$(debian_source openssl "$version")
    rm -rf "$W/deps-build/openssl" && cp -a "$src" "$W/deps-build/openssl"
    cd "$W/deps-build/openssl"
    /usr/bin/time -f "openssl configure: $TIME" nice -n 10 ./Configure mingw64 no-shared no-tests \
        --cross-compile-prefix=x86_64-w64-mingw32- --prefix="$P" --libdir=lib \
        >"$W/logs/openssl-configure.out" 2>&1 ||
        { tail -n 30 "$W/logs/openssl-configure.out" >&2; exit 1; }
    /usr/bin/time -f "openssl build: $TIME" nice -n 10 make -j2 build_libs \
        >"$W/logs/openssl-make.out" 2>&1 || { tail -n 30 "$W/logs/openssl-make.out" >&2; exit 1; }
    nice -n 10 make install_dev >/dev/null
    ;;
*)
    echo "usage: MINGW_WORK=FOLDER $0 curl|microhttpd|qrencode|openssl" >&2
    exit 2
    ;;
esac
