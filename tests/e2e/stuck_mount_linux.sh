#!/usr/bin/env bash
# Another process holds a file open on a file system that has stopped
# answering, as on a dead network mount, where anything that looks at the
# file itself waits in the kernel for good (inside run_on_test_port.sh, on
# the test's X display):
#   stuck_mount_linux.sh <tessal> <port_probe> <close_request> <stuck_fs>
# Discovery lists the port, the module opens it, and the installed program
# shows its window, lists COM1 and connects, none of them waiting on that
# file system. Exits 77 (skipped) where no FUSE file system can be mounted.
set -u
. "$(dirname "$0")/../../scripts/lib/prelude.sh"
. "$support/keyboard.sh"
. "$support/isolated_ports.sh"
. "$support/connected_program.sh"
require_test_port || exit 1
tessal=$1
probe=$2
close_request=$3
stuck_fs=$4
mnt=$work/mnt
mkdir "$mnt"
fs_pid=
holder=
connection=
waiting=()

# Nothing may stay stuck: the connection is aborted, which fails whatever
# still waits on it, before the file system and its holder are ended.
cleanup() {
    [ -z "${pid:-}" ] || kill -KILL "$pid" 2>/dev/null
    if [ -n "$connection" ] && [ -e "/sys/fs/fuse/connections/$connection/abort" ]; then
        echo 1 >"/sys/fs/fuse/connections/$connection/abort"
    fi
    [ -z "$fs_pid" ] || kill -KILL "$fs_pid" 2>/dev/null
    [ -z "$holder" ] || kill -KILL "$holder" 2>/dev/null
    [ ${#waiting[@]} -eq 0 ] || kill -KILL "${waiting[@]}" 2>/dev/null
    wait 2>/dev/null
    umount -l "$mnt" 2>/dev/null
    umount /sys/fs/fuse/connections 2>/dev/null
}
at_exit cleanup
fail() {
    echo "FAIL: $*"
    [ ! -s "$work/log" ] || { echo "--- the program's output:"; cat "$work/log"; }
    exit 1
}

[ -c /dev/fuse ] || { echo "skipped: no /dev/fuse"; exit 77; }
grep -q fusectl /proc/mounts || mount -t fusectl fusectl /sys/fs/fuse/connections 2>/dev/null
[ -x "$stuck_fs" ] || fail "no file system program $stuck_fs"
"$stuck_fs" "$mnt" >"$work/fs.log" 2>&1 &
fs_pid=$!
mounted_or_gone() {
    [ -e "$mnt/file" ] || gone "$fs_pid"
}
if ! wait_until 10 mounted_or_gone || [ ! -e "$mnt/file" ]; then
    echo "skipped: no FUSE file system could be mounted: $(cat "$work/fs.log")"
    exit 77
fi
# Read from the kernel's table, which asks nothing of the file system.
connection=$(awk -v m="$mnt" '$5 == m { split($3, d, ":"); print d[2] }' /proc/self/mountinfo)

sleep 600 <"$mnt/file" &
holder=$!
wait_for_value "$mnt/file" 10 readlink "/proc/$holder/fd/0" || fail "the holder did not open the file"
# The danger is real: a look at the held file now waits for good.
if timeout -s KILL 3 stat -L "/proc/$holder/fd/0" >/dev/null 2>&1; then
    fail "the file system still answers"
fi

# within <seconds> <command ...>: runs the command with its output in
# $work/said; fails when it has not ended in time. Even SIGKILL cannot end
# a process that waits on such a file system, so one that is still
# waiting is left to the clean-up, which aborts the file system.
within() {
    local seconds=$1
    shift
    "$@" >"$work/said" 2>&1 &
    local started=$!
    wait_until "$seconds" gone "$started" || { waiting+=("$started"); return 1; }
}

within 10 "$probe" list || fail "discovery waits on the file system"
[ "$(cat "$work/said")" = COM1 ] || fail "discovery listed '$(cat "$work/said")'"
within 10 "$probe" open || fail "the open waits on the file system"
[ "$(cat "$work/said")" = opened ] || fail "the module did not open the port: $(cat "$work/said")"

: >"$work/log"
start_connected "$tessal" "$work/log" || fail "the program: $why"
"$close_request" "$window"
ended "$pid" 0 || fail "the program, closed by its close button: $why"
pid=
echo "ok: listed, opened and connected beside a file held open on a file system that stopped answering"
