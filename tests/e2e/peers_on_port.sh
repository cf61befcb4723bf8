#!/usr/bin/env bash
# The serial module beside another terminal program from Debian on the same
# port, as a user runs both (inside run_on_test_port.sh, on the test's own
# port, COM1):
#   peers_on_port.sh <port_probe> <peer>
# with <peer> one of picocom, tio, minicom, screen, cu, socat, cat,
# miniterm. Each order, as root and as a plain member of dialout:
#   A, the peer first: the module neither lists nor opens the port, and the
#     far end's bytes all reach the peer;
#   B, the module first: the peer does not get the port; only a root peer
#     that honours no mark (screen, socat, and minicom where it opens
#     beside a stand-in holder of every mark) stays in beside it, which the
#     README names as the limit (cat, as root, opens it and quits at once).
# Before each case the far end resets the port, as a device plugged in
# afresh: a peer killed in the case before may have left its settings, or
# the terminal's exclusive mode, on the pseudo-terminal.
set -u
. "$(dirname "$0")/../../scripts/lib/prelude.sh"
. "$support/far_end.sh"
. "$support/isolated_ports.sh"
. "$support/port_holder.sh"
peer=$2
# Never anything but the runner's own pseudo-terminal.
require_test_port || exit 1
chmod 755 "$work"
# The plain user reaches only what is in this folder: the build tree may lie
# in a home that only its owner may enter.
mkdir "$work/bin"
cp "$1" "$work/bin/port_probe"
chmod 755 "$work/bin" "$work/bin/port_probe"
probe=$work/bin/port_probe
failures=0
at_exit 'stop_peer; release_module'

# A port as Debian makes one: the dialout group may read and write it. Its
# owner is uucp, as cu drops to that user before it opens the line (on
# Debian the uucp package puts that user in dialout).
chown uucp:dialout "$test_port"
chmod 0660 "$test_port"
dialout=$(getent group dialout | cut -d: -f3)

marker=tessal-peer-20bytes
marker_hex=$(printf '%s\n' "$marker" | to_hex)  # the line end lets cat see it

peer_command() {
    case $peer in
    picocom) echo "picocom -b 9600 $test_port" ;;
    tio) echo "tio -b 9600 $test_port" ;;
    minicom) echo "minicom -D $test_port -b 9600 -o" ;;
    screen) echo "screen -D -m -c $work/screenrc $test_port 9600" ;;
    cu) echo "cu -l $test_port -s 9600" ;;
    socat) echo "socat -u $test_port,raw,echo=0 -" ;;
    cat) echo "cat $test_port" ;;
    miniterm) echo "/usr/bin/python3 -m serial.tools.miniterm $test_port 9600" ;;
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
    # A terminal of its own, whose input stays open and quiet. script runs
    # the peer with SHELL, or else (util-linux since Debian testing) with
    # the user's login shell, which the plain user's nologin refuses.
    (as "$user" setsid bash -c "sleep 60 | SHELL=/bin/sh script -qfec '$(peer_command)' /dev/null") >>"$out" 2>&1 &
    peer_pid=$!
}

# Ends the peer as a user would, then whatever of it is left, including the
# program in the terminal that script made, which is a session of its own.
# A peer is gone only when its processes are: cu closes the port first and
# takes its lock file away after, and until then the port is still its own.
stop_peer() {
    [ -n "${peer_pid:-}" ] || return 0
    peer_seen=$(port_users)
    kill -TERM -- "-$peer_pid" $peer_seen 2>/dev/null
    wait_until 5 peer_gone
    peer_seen="$peer_seen $(port_users)"
    kill -KILL -- "-$peer_pid" $peer_seen 2>/dev/null
    wait_until 10 peer_gone
    peer_pid=
}

# peer_gone: the peer's session and each process that had the port open
# (`peer_seen`, which grows by those that have it open now) have ended, and
# nothing else has the port open.
peer_gone() {
    local pid users
    users=$(port_users)
    peer_seen="$peer_seen $users"
    for pid in "$peer_pid" $peer_seen; do
        gone "$pid" || return 1
    done
    [ -z "$users" ]
}

fail() {
    echo "FAIL ($peer, $1): $2"
    [ -f "${out:-}" ] && { echo "--- $peer said:"; tr -cd '[:print:]\n' <"$out" | tail -n 8; }
    failures=$((failures + 1))
}

peer_holds() { [ -n "$(port_users)" ]; }

case_peer_first() {
    local user=$1 what="A, as $user"
    far_end reset 0 || { fail "$what" "the far end cannot reset the port"; return; }
    start_peer "$user"
    wait_until "$patience" peer_holds || { fail "$what" "the peer never opened the port"; stop_peer; return; }
    local listed opened
    listed=$(as "$user" "$probe" list)
    [[ " $listed " != *" COM1 "* ]] || fail "$what" "the module lists the held port"
    opened=$(as "$user" "$probe" open)
    [ "$opened" = "unable to open comport" ] || fail "$what" "the module's open gave '$opened'"
    far_end send 0 "$marker_hex" || fail "$what" "the far end cannot send"
    wait_until "$patience" grep -aq "$marker" "$out" || fail "$what" "the far end's bytes did not reach the peer"
    stop_peer
    echo "ok ($peer, $what): not listed, not opened, the peer got every byte"
}

# stand_in_hold: holds the port as a careful terminal program would, with
# every mark that a program may look for: the terminal's exclusive mode,
# an flock on the device, and a lock file that names it in the UUCP
# programs' form, with an flock of its own, as Qt's are; until its input
# closes.
stand_in_hold() {
    exec /usr/bin/python3 -c '
import fcntl, os, sys, termios
port, lock = sys.argv[1:]
fd = os.open(port, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
fcntl.ioctl(fd, termios.TIOCEXCL)
fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
held = os.open(lock, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
os.write(held, b"%10d\nstand-in\n%s\n" % (os.getpid(), os.uname().nodename.encode()))
fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
print("held", flush=True)
sys.stdin.read()
os.unlink(lock)
' "$test_port" "$port_lock"
}

# beside_the_stand_in <user>: whether the peer, run as <user>, "shares" the
# port with a holder of every mark, or "refused" it. What a peer does there
# is what it does with marks, whatever its version: minicom as root opened
# beside them in Debian 12 (2.8), refused them in Debian 13 (2.10), and in
# testing (2.11) says "Failed to lock" and opens all the same.
beside_the_stand_in() {
    local user=$1 users
    far_end reset 0 || return 1
    hold_module held stand_in_hold || { release_module; return 1; }
    start_peer "$user"
    sleep 2
    users=$(port_users)
    stop_peer
    release_module
    rm -f "$port_lock"
    if [ -n "$users" ]; then echo shares; else echo refused; fi
}

case_module_first() {
    local user=$1 what="B, as $user" expected=refused seen=refused
    # Root passes the terminal's exclusive mode. cat gets in too, but the
    # port's settings give its first read end of file, and it quits.
    case "$user:$peer" in root:screen | root:socat) expected=shares ;; esac
    if [ "$user:$peer" = root:minicom ]; then
        expected=$(beside_the_stand_in "$user") || { fail "$what" "the stand-in could not hold the port"; return; }
    fi
    far_end reset 0 || { fail "$what" "the far end cannot reset the port"; return; }
    hold_module held as "$user" "$probe" hold || { fail "$what" "the module could not open the free port"; release_module; return; }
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
