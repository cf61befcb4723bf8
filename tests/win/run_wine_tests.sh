#!/usr/bin/env bash
# Runs a command in a Wine session whose only COM ports are COM4 and COM7,
# pointed at pseudo-terminal pairs whose far ends pty_peer plays (COM4
# echoes, COM7 stays silent). The command finds the session's prefix in
# WINEPREFIX, the far ends' slave paths in TESSAL_COM4 and TESSAL_COM7, and
# the far ends' counts of who holds them open in TESSAL_PEER_STATE.
#   run_wine_tests.sh <pty_peer> <command> [argument ...]
# With DISPLAY set (xvfb-run), Wine's windows go to that display.
#
# Wine probes the machine's serial devices when it starts, and maps every one
# it finds to a COM number. So the whole run happens in a mount namespace of
# its own whose /dev has no serial device at all, only what Wine and the
# pseudo-terminals need: nothing here can reach the machine's own ports
# (the first UART is often the console of the machine).
set -euo pipefail

if [ "${TESSAL_WINE_ISOLATED:-}" != 1 ]; then
    if [ "$(id -u)" -eq 0 ]; then
        isolate=(unshare --mount --propagation private)
    else
        isolate=(unshare --map-root-user --mount --propagation private)
    fi
    exec env TESSAL_WINE_ISOLATED=1 "${isolate[@]}" "$0" "$@"
fi
peer=$1
shift
work=$(mktemp -d)
dev=$work/dev
peer_pid=
cleanup() {
    wineserver -k 2>/dev/null || true
    if [ -n "$peer_pid" ]; then kill "$peer_pid" 2>/dev/null || true; fi
    umount -R /dev 2>/dev/null || true
    umount -R "$dev" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir "$dev"
mount -t tmpfs -o mode=755 tessal-dev "$dev"
for node in null zero full random urandom tty; do
    touch "$dev/$node"
    mount --bind "/dev/$node" "$dev/$node"
done
# Pseudo-terminals of a private instance, so that those of the run are all
# that is there.
mkdir "$dev/pts" "$dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 tessal-pts "$dev/pts"
ln -s pts/ptmx "$dev/ptmx"
mount -t tmpfs tessal-shm "$dev/shm"
ln -s /proc/self/fd "$dev/fd"
mount --rbind "$dev" /dev
for node in /dev/ttyS* /dev/ttyUSB* /dev/ttyACM* /dev/ttyAMA*; do
    if [ -e "$node" ]; then echo "refusing to run: $node is still there"; exit 1; fi
done
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WAYLAND_DISPLAY

mkfifo "$work/peer.in"
mkdir "$work/peer-state"
"$peer" --state "$work/peer-state" echo silent <"$work/peer.in" >"$work/peer.out" &
peer_pid=$!
exec 3>"$work/peer.in"  # the peer serves until this closes
for _ in $(seq 100); do
    [ "$(wc -l <"$work/peer.out")" -ge 2 ] && break
    sleep 0.05
done
mapfile -t slaves <"$work/peer.out"
[ ${#slaves[@]} -eq 2 ] || { echo "pty_peer gave no ports"; exit 1; }

echo "Creating a Wine prefix in $WINEPREFIX"
wineboot --init >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log"; exit 1; }
wineserver -w
# COM4 and COM7 are the pairs, and the only ports there are.
printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\n"COM4"="%s"\n"COM7"="%s"\n' \
    "${slaves[0]}" "${slaves[1]}" >"$work/ports.reg"
wine regedit /S "$work/ports.reg"
wineserver -w
rm -f "$WINEPREFIX"/dosdevices/com*
ln -s "${slaves[0]}" "$WINEPREFIX/dosdevices/com4"
ln -s "${slaves[1]}" "$WINEPREFIX/dosdevices/com7"

# One session for the check and the tests, so that what is checked is what
# the tests see.
wineserver --persistent
wine cmd /c exit >/dev/null 2>&1 || true
for link in "$WINEPREFIX"/dosdevices/com*; do
    name=$(basename "$link")
    target=$(readlink "$link")
    case "$name=$target" in
    "com4=${slaves[0]}" | "com7=${slaves[1]}") ;;
    *) echo "refusing to run: $name points at $target"; exit 1 ;;
    esac
done

export TESSAL_COM4=${slaves[0]} TESSAL_COM7=${slaves[1]}
# How many open files other processes have on each far end: peer-state/0
# for COM4, peer-state/1 for COM7.
export TESSAL_PEER_STATE=$work/peer-state
"$@"
