#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR with prefix /usr, checks the installed tree, then
# starts the installed program offscreen (as root too: the layout marker decides, not the
# permissions) and checks that it keeps its files in the user's folders and nothing beside itself.
#   installed_layout_test.sh CMAKE BUILD_DIR
set -euo pipefail
cmake_command=$1
build=$2
root=$(mktemp -d)
pid=""
cleanup() {
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
    rm -rf "$root"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$root/dest" "$cmake_command" --install "$build" --prefix /usr >/dev/null
usr="$root/dest/usr"
id=org.ferrodot.Ferrodot
for f in bin/ferrodot "share/applications/$id.desktop" "share/icons/hicolor/scalable/apps/$id.svg" \
         "share/metainfo/$id.metainfo.xml" share/ferrodot/installed; do
    [ -e "$usr/$f" ] || fail "not installed: $f"
done
[ -x "$usr/bin/ferrodot" ] || fail "ferrodot is not executable"
desktop-file-validate "$usr/share/applications/$id.desktop"
appstreamcli validate --no-net "$usr/share/metainfo/$id.metainfo.xml" >/dev/null
grep -q "<svg" "$usr/share/icons/hicolor/scalable/apps/$id.svg" || fail "icon is not SVG"

before=$(cd "$root/dest" && find . | sort)
home="$root/home"
mkdir -p "$home"
# A start as from the menu or cron: no session variables, only a home and the offscreen platform.
env -i HOME="$home" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen "$usr/bin/ferrodot" &
pid=$!
state="$home/.local/state/ferrodot/logs"
for _ in $(seq 1 600); do
    [ -n "$(ls -A "$state" 2>/dev/null)" ] && [ -e "$home/.config/ferrodot/Ferrodot.lock" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the installed program ended at start-up"
    sleep 0.1
done
[ -n "$(ls -A "$state" 2>/dev/null)" ] || fail "no log file in $state"
sleep 1  # start-up has finished its first tick
kill -TERM "$pid"
wait "$pid" || fail "the installed program did not end cleanly on SIGTERM"
pid=""

ini="$home/.config/ferrodot/ferrodot.ini"
[ -f "$ini" ] || fail "no settings in ~/.config/ferrodot"
iconv -f GB18030 -t UTF-8 "$ini" | tr -d '\r' | grep -qx "目录=$home/Videos/Ferrodot" ||
    fail "default save folder is not ~/Videos/Ferrodot"
after=$(cd "$root/dest" && find . | sort)
[ "$before" = "$after" ] || fail "the program wrote beside itself: $(diff <(echo "$before") <(echo "$after"))"
echo "installed layout: ok"
