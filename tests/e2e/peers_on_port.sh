#!/usr/bin/env bash
# The serial module beside another terminal program from Debian on the same
# port, as a user runs both (inside run_on_test_port.sh, where /dev/ttyUSB0
# is the test's own port and COM1):
#   peers_on_port.sh <port_probe> <peer>
# with <peer> one of picocom, tio, minicom, screen, cu, socat, cat,
# miniterm. Each order, as root and as a plain member of dialout:
#   A, the peer first: the module neither lists nor opens the port, and the
#     far end's bytes all reach the peer;
#   B, the module first: the peer does not get the port; only a root peer
#     that honours no mark (screen, socat, minicom before 2.10) stays in beside it,
#     which the README names as the limit (cat, as root, opens it and quits
#     at once).
# Before each case the far end resets the port, as a device plugged in
# afresh: a peer killed in the case before may have left its settings, or
# the terminal's exclusive mode, on the pseudo-terminal.
set -u
here=$(dirname "$0")
. "$here/../support/waiting.sh"
. "$here/../support/far_end.sh"
. "$here/../support/isolated_ports.sh"
peer=$2
port=/dev/ttyUSB0
# Never anything but the runner's own pseudo-terminal.
require_test_port "$port" || exit 1
work=$(mktemp -d)
chmod 755 "$work"
# The plain user reaches only what is in this folder: the build tree may lie
# in a home that only its owner may enter.
mkdir "$work/bin"
cp "$1" "$work/bin/port_probe"
chmod 755 "$work/bin" "$work/bin/port_probe"
probe=$work/bin/port_probe
failures=0
trap 'stop_peer; release_module; rm -rf "$work"' EXIT

# A port as Debian makes one: the dialout group may read and write it. Its
# owner is uucp, as cu drops to that user before it opens the line (on
# Debian the uucp package puts that user in dialout).
chown uucp:dialout "$port"
chmod 0660 "$port"
dialout=$(getent group dialout | cut -d: -f3)

marker=tessal-peer-20bytes
marker_hex=$(printf '%s\n' "$marker" | to_hex)  # the line end lets cat see it

peer_command() {
    case $peer in
    picocom) echo "picocom -b 9600 $port" ;;
    tio) echo "tio -b 9600 $port" ;;
    minicom) echo "minicom -D $port -b 9600 -o" ;;
    screen) echo "screen -D -m -c $work/screenrc $port 9600" ;;
    cu) echo "cu -l $port -s 9600" ;;
    socat) echo "socat -u $port,raw,echo=0 -" ;;
    cat) echo "cat $port" ;;
    miniterm) echo "/usr/bin/python3 -m serial.tools.miniterm $port 9600" ;;
    *) echo "unknown peer $peer" >&2; return 1 ;;
    esac
}

# as <user> <command ...>: runs the command as root or as a dialout member
# who is no one else, in this process (so that a job's pid is the
# command's own), each with a home of the test's own, where the peers'
# logs and settings go (minicom writes its log into the home).
as() {
    local user=$1
    shift
    if [ "$user" = root ]; then
        exec env HOME="$work/root-home" "$@"
    fi
    exec setpriv --reuid=65534 --regid="$dialout" --clear-groups \
        env HOME="$work/home" SCREENDIR="$work/screens" "$@"
}

start_peer() {
    local user=$1
    out=$work/$peer-$user.out
    : >"$out"
    chmod 666 "$out"
    printf 'logfile %s\nlogfile flush 0\ndeflog on\n' "$out" >"$work/screenrc"
    # A terminal of its own, whose input stays open and quiet.
    (as "$user" setsid bash -c "sleep 60 | script -qfec '$(peer_command)' /dev/null") >>"$out" 2>&1 &
    peer_pid=$!
}

# Ends the peer as a user would, then whatever of it is left, including the
# program in the terminal that script made, which is a session of its own.
# A peer is gone only when its processes are: cu closes the port first and
# takes its lock file away after, and until then the port is still its own.
stop_peer() {
    [ -n "${peer_pid:-}" ] || return 0
    local seen tries=0
    seen=$(port_users)
    kill -TERM -- "-$peer_pid" $seen 2>/dev/null
    while ! peer_gone $seen && [ $tries -lt 30 ]; do
        sleep 0.1
        seen="$seen $(port_users)"
        tries=$((tries + 1))
    done
    seen="$seen $(port_users)"
    kill -KILL -- "-$peer_pid" $seen 2>/dev/null
    tries=0
    while ! peer_gone $seen && [ $tries -lt 50 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
    peer_pid=
}

# peer_gone <pid ...>: the peer's session and each process that had the
# port open have ended, and nothing else has the port open.
peer_gone() {
    local pid
    for pid in "$peer_pid" "$@"; do
        kill -0 "$pid" 2>/dev/null && return 1
    done
    [ -z "$(port_users)" ]
}

hold_module() {
    local user=$1
    mkfifo "$work/hold.in"
    # There before the holder's shell gets to it, which is after the fifo.
    : >"$work/hold.out"
    (as "$user" "$probe" hold) <"$work/hold.in" >"$work/hold.out" 2>&1 &
    module_pid=$!
    exec 4>"$work/hold.in"
    wait_for_value held 100 0.05 cat "$work/hold.out"
}

release_module() {
    [ -n "${module_pid:-}" ] || return 0
    exec 4>&-
    wait "$module_pid" 2>/dev/null
    rm -f "$work/hold.in"
    module_pid=
}

fail() {
    echo "FAIL ($peer, $1): $2"
    [ -f "${out:-}" ] && { echo "--- $peer said:"; tr -cd '[:print:]\n' <"$out" | tail -n 8; }
    failures=$((failures + 1))
}

# Each says yes or no, and succeeds either way, as wait_for_value needs.
peer_holds() { if [ -n "$(port_users)" ]; then echo yes; else echo no; fi; }
peer_saw_marker() { if grep -aq "$marker" "$out"; then echo yes; else echo no; fi; }

case_peer_first() {
    local user=$1 what="A, as $user"
    far_end reset 0 || { fail "$what" "the far end cannot reset the port"; return; }
    start_peer "$user"
    wait_for_value yes 100 0.05 peer_holds || { fail "$what" "the peer never opened the port"; stop_peer; return; }
    local listed opened
    listed=$(as "$user" "$probe" list)
    [[ " $listed " != *" COM1 "* ]] || fail "$what" "the module lists the held port"
    opened=$(as "$user" "$probe" open)
    [ "$opened" = "unable to open comport" ] || fail "$what" "the module's open gave '$opened'"
    far_end send 0 "$marker_hex" || fail "$what" "the far end cannot send"
    wait_for_value yes 100 0.05 peer_saw_marker || fail "$what" "the far end's bytes did not reach the peer"
    stop_peer
    echo "ok ($peer, $what): not listed, not opened, the peer got every byte"
}

# Whether minicom, as root, ignores the marks of a port held: Debian 12's
# 2.8 opens it beside the holder; Debian 13's 2.10 refuses it ("Failed to
# lock"). (2.9, which no Debian release has, is taken for the older kind.)
minicom_ignores_marks() {
    dpkg --compare-versions "$(dpkg-query -W -f '${Version}' minicom)" lt 2.10
}

case_module_first() {
    local user=$1 what="B, as $user" expected=refused seen=refused
    far_end reset 0 || { fail "$what" "the far end cannot reset the port"; return; }
    # Root passes the terminal's exclusive mode. cat gets in too, but the
    # port's settings give its first read end of file, and it quits.
    case "$user:$peer" in root:screen | root:socat) expected=shares ;; esac
    [ "$user:$peer" != root:minicom ] || ! minicom_ignores_marks || expected=shares
    hold_module "$user" || { fail "$what" "the module could not open the free port"; release_module; return; }
    start_peer "$user"
    # Long enough for every peer to have opened the port if it would.
    sleep 2
    local users
    users=$(port_users)
    [ -z "$users" ] || seen=shares
    stop_peer
    release_module
    if [ "$seen" != "$expected" ]; then
        fail "$what" "the peer $seen the port; expected: $expected (held by: $(for u in $users; do tr '\0' ' ' </proc/"$u"/cmdline; echo "[$u]"; done))"
    else
        echo "ok ($peer, $what): the peer $seen the port"
    fi
}

# Root of the machine, not of a user namespace: only that may give the port
# to uucp and run a peer as someone else.
if [ "$(awk '{print $1 $2}' /proc/self/uid_map)" != 00 ]; then
    echo "skipped: needs root: the port goes to uucp, and $peer runs as root and as another user"
    exit 77
fi
mkdir -p "$work/home" "$work/root-home" "$work/screens"
chown 65534:"$dialout" "$work/home" "$work/screens"
chmod 700 "$work/screens"
peer_command >/dev/null || exit 2
# Where both users may be, whoever's home the build tree is in.
cd "$work"
for user in root dialout; do
    case_peer_first "$user"
    case_module_first "$user"
done
[ $failures -eq 0 ]
