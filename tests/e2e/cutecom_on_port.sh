#!/usr/bin/env bash
# CuteCom, a Qt program, beside the module on the same port (inside
# run_on_test_port.sh, on the test's X display):
#   cutecom_on_port.sh <port_probe>
# The module holds COM1 for longer than the 30 s after which Qt takes a
# lock file for stale unless its holder keeps an flock on it (the case sets
# the lock's time back instead of waiting). CuteCom, its Open pressed, gets
# no part of the port, as root and as a plain member of dialout, and the
# module's lock file is still there, naming the module.
set -u
. "$(dirname "$0")/../../scripts/lib/prelude.sh"
. "$support/keyboard.sh"
. "$support/far_end.sh"
. "$support/isolated_ports.sh"
. "$support/port_holder.sh"
require_test_port || exit 1
command -v cutecom >/dev/null || { echo "FAIL: Debian's cutecom is not installed"; exit 1; }
probe=$1
chmod 755 "$work"
cutecom_pid=
failures=0
cleanup() {
    [ -z "$cutecom_pid" ] || kill -KILL "$cutecom_pid" 2>/dev/null
    release_module
}
at_exit cleanup

# The port as Debian makes one, and a plain user who may use it.
chown uucp:dialout "$test_port"
chmod 0660 "$test_port"
dialout=$(getent group dialout | cut -d: -f3)
# What that user runs and reads lies in the case's own folder: the build
# tree may be where no other user can reach it.
cp "$probe" "$work/port_probe"
chmod 755 "$work/port_probe"
cp "$XAUTHORITY" "$work/Xauthority"
chmod 644 "$work/Xauthority"

# as <user> <command ...>: in this process, so that a job's pid is the
# command's own; each user with a home and settings of the case's own.
as() {
    local user=$1
    shift
    local home=$work/home-$user
    if [ "$user" = root ]; then
        exec env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/run" "$@"
    fi
    exec setpriv --reuid=65534 --regid="$dialout" --clear-groups env HOME="$home" \
        XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/run" XAUTHORITY="$work/Xauthority" "$@"
}

# CuteCom's session for the port, at the module's rate.
settle_home() {
    local home=$work/home-$1
    mkdir -p "$home/.config/CuteCom" "$home/run"
    chmod 700 "$home/run"
    cat >"$home/.config/CuteCom/CuteCom5.conf" <<CONF
[sessions]
1\BaudRate=9600
1\DataBits=8
1\Device=$test_port
1\FlowControl=0
1\OpenMode=3
1\Parity=0
1\StopBits=1
1\autoReconnect=false
1\name=Default
size=1
CONF
    [ "$1" = root ] || chown -R 65534:"$dialout" "$home"
}

fail() {
    echo "FAIL (as $1): $2"
    [ ! -s "$work/cutecom.log" ] || { echo "--- CuteCom said:"; tail -n 8 "$work/cutecom.log"; }
    failures=$((failures + 1))
}

case_as() {
    local user=$1 before=$failures
    far_end reset 0 || { fail "$user" "the far end cannot reset the port"; return; }
    settle_home "$user"
    if ! hold_module held as "$user" "$work/port_probe" hold; then
        fail "$user" "the module could not hold the port"
        release_module
        return
    fi
    [ "$(lock_owner)" = "$module_pid" ] || { fail "$user" "no lock file of the module's"; return; }
    # Older than Qt's 30 s.
    touch -d "@$(($(date +%s) - 60))" "$port_lock"

    : >"$work/cutecom.log"
    (as "$user" cutecom) >"$work/cutecom.log" 2>&1 &
    cutecom_pid=$!
    local window
    window=$(wait_for_window "$cutecom_pid")
    [ -n "$window" ] || { fail "$user" "CuteCom showed no window"; return; }
    sleep 1
    xdotool windowfocus --sync "$window"
    press alt+o
    # Give it time to look at the lock, take it for stale and try the port.
    sleep 3
    local users
    users=$(port_users)
    [ -z "$users" ] || fail "$user" "CuteCom got the port beside the module (pids $users)"
    [ "$(lock_owner)" = "$module_pid" ] ||
        fail "$user" "the module's lock file is gone or replaced: $(tr '\n' ' ' <"$port_lock" 2>/dev/null)"
    kill -KILL "$cutecom_pid" 2>/dev/null
    wait "$cutecom_pid" 2>/dev/null
    cutecom_pid=
    release_module
    [ ! -e "$port_lock" ] || fail "$user" "the module's lock file outlived its close"
    [ $failures -eq $before ] || return
    echo "ok (as $user): CuteCom's Open found the port held past Qt's 30 s, and the module's lock stayed"
}

# Root of the machine, not of a user namespace: only that may give the port
# to uucp and run CuteCom as someone else.
if [ "$(awk '{print $1 $2}' /proc/self/uid_map)" != 00 ]; then
    echo "skipped: needs root"
    exit 77
fi
case_as root
case_as dialout
[ $failures -eq 0 ]
