#!/usr/bin/env bash
# Checks the Debian package by hand on a fresh Debian 12: debootstraps a root (once), installs the
# package there with apt, then starts the program as a normal user, offscreen and as the menu
# entry does under Xvfb, and saves a screenshot of the window. Needs root and the Debian mirrors;
# not part of the test suite.
#   scripts/check-deb.sh DEB [ROOT [SCREENSHOT]]
set -euo pipefail
deb=$(realpath "$1")
root=${2:-/var/tmp/ferrodot-check-root}
shot=${3:-/tmp/ferrodot-check-window.png}
mirror=http://deb.debian.org/debian

if [ ! -x "$root/usr/bin/apt-get" ]; then
    command -v debootstrap >/dev/null || apt-get install -y -qq debootstrap
    debootstrap bookworm "$root" "$mirror"
fi
mounted=()
cleanup() {
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" || true; done
}
trap cleanup EXIT
for m in proc sys dev dev/pts; do
    mountpoint -q "$root/$m" && continue
    case $m in
        proc) mount -t proc proc "$root/proc" ;;
        dev/pts) mount -t devpts devpts "$root/dev/pts" ;;
        *) mount --bind "/$m" "$root/$m" ;;
    esac
    mounted+=("$root/$m")
done

rm -f "$root"/tmp/ferrodot_*.deb
cp "$deb" "$root/tmp/"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cat >"$root/tmp/check-inside.sh" <<'INSIDE'
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
fail() { echo "FAIL: $*" >&2; exit 1; }
apt-get update -qq
# As a user would: Recommends too.
apt-get install -y -qq --reinstall /tmp/ferrodot_*.deb
dpkg -s ferrodot | grep -E '^(Version|Depends|Recommends):'
# Only for this check: a display, a screenshot and the menu launcher.
apt-get install -y -qq --no-install-recommends xvfb x11-apps x11-utils netpbm libglib2.0-bin >/dev/null
id tester >/dev/null 2>&1 || useradd -m -s /bin/bash tester
home=/home/tester
rm -rf "$home/.config/ferrodot" "$home/.local/state/ferrodot" "$home/Videos"
before=$(ls -la --time-style=full-iso /usr/bin /usr/share/ferrodot | md5sum)
# setpriv and env exec, so $! is the program itself.
as_user=(setpriv --reuid=tester --regid=tester --init-groups env -i HOME=$home USER=tester
         PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 XDG_RUNTIME_DIR=/tmp/tester-runtime)
install -d -o tester -m 700 /tmp/tester-runtime
lock=$home/.config/ferrodot/Ferrodot.lock
wait_for_start() {
    for _ in $(seq 1 300); do
        [ -n "$(ls -A $home/.local/state/ferrodot/logs 2>/dev/null)" ] && [ -s $lock ] && return 0
        sleep 0.1
    done
    return 1
}
# The settings are written when the program ends.
stop() {
    kill -TERM "$1"
    for _ in $(seq 1 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
    fail "did not end on SIGTERM"
}
ini() { iconv -f GB18030 -t UTF-8 $home/.config/ferrodot/ferrodot.ini | tr -d '\r'; }

echo "== offscreen start"
"${as_user[@]}" QT_QPA_PLATFORM=offscreen ferrodot &
pid=$!
wait_for_start || fail "no lock or log in the user's folders"
sleep 2
kill -TERM $pid
wait $pid || fail "did not end cleanly on SIGTERM"
find $home/.config/ferrodot $home/.local/state/ferrodot
ini | grep -x "目录=.*"
ini | grep -qx "目录=$home/Videos/Ferrodot" || fail "default save folder is not ~/Videos/Ferrodot"

echo "== start from the menu entry under Xvfb"
desktop=/usr/share/applications/org.ferrodot.Ferrodot.desktop
grep '^Exec=' $desktop
"${as_user[@]}" Xvfb :77 -screen 0 1024x720x24 -nolisten tcp 2>/dev/null &
xvfb=$!
sleep 2
rm -rf $lock $home/.local/state/ferrodot/logs
"${as_user[@]}" DISPLAY=:77 gio launch $desktop
wait_for_start || fail "the menu entry did not start the program"
pid=$(head -1 $lock)
echo "started from the menu: pid $pid, $(tr '\0' ' ' </proc/$pid/cmdline)"
sleep 10
# The desktop ties the window to its menu entry (and icon) by StartupWMClass.
wmclass=$(sed -n 's/^StartupWMClass=//p' $desktop)
window=$("${as_user[@]}" DISPLAY=:77 xwininfo -root -children | awk '/"Ferrodot SE/ {print $1; exit}')
[ -n "$window" ] || fail "no window titled Ferrodot SE"
"${as_user[@]}" DISPLAY=:77 xprop -id "$window" WM_CLASS WM_NAME
"${as_user[@]}" DISPLAY=:77 xprop -id "$window" WM_CLASS | grep -q "\"$wmclass\"" ||
    fail "the window's WM_CLASS does not hold $wmclass"
"${as_user[@]}" DISPLAY=:77 xwd -root -silent >/tmp/window.xwd
xwdtopnm /tmp/window.xwd 2>/dev/null | pnmtopng >/tmp/window.png
stop $pid
kill $xvfb
after=$(ls -la --time-style=full-iso /usr/bin /usr/share/ferrodot | md5sum)
[ "$before" = "$after" ] || fail "something was written beside the program"
dpkg -V ferrodot || fail "the installed files changed"
echo "fonts: $(fc-match 'Noto Sans CJK SC')"
echo "check-deb: ok"
INSIDE
chroot "$root" bash /tmp/check-inside.sh
cp "$root/tmp/window.png" "$shot"
echo "screenshot: $shot"
