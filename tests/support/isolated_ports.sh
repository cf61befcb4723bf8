# Sourced by the runners that start a whole program on the test's own ports.
# Such a program looks for serial devices itself, so it must run where the
# machine's own devices cannot be seen: a mount namespace of its own whose
# /dev holds only what programs need and the test's pseudo-terminals (the
# machine's first UART is often its console).
#
#   run_isolated "$0" "$@"   at the top of the runner: runs the runner again
#                            in a private mount namespace (as root, or as a
#                            user mapped to root in a user namespace)
#   private_dev <work>       puts a fresh /dev in place, with its own
#                            pseudo-terminal instance, built under <work>/dev
#   refuse_serial_nodes      fails when any serial node of the machine is
#                            still in /dev
#   private_locks            puts an empty lock folder of the run's own over
#                            /run/lock
#   require_test_port <node> at the top of a test run inside a runner:
#                            fails unless the run is isolated and <node> is a
#                            pseudo-terminal (the test's own port)
#   start_far_ends <work> <pty_peer> <role> ...
#                            starts the ports' far ends (pty_peer) and fills
#                            the array `slaves` with the ports' paths
#   leave_isolation <work>   stops the far ends and undoes private_dev, for
#                            the runner's clean-up
#   port_users               the processes that have $port open, as root
#                            sees them, but for ${module_pid} (the module's
#                            own, in the tests that run it beside others)

run_isolated() {
    [ "${TESSAL_ISOLATED:-}" = 1 ] && return 0
    local isolate
    if [ "$(id -u)" -eq 0 ]; then
        isolate=(unshare --mount --propagation private)
    else
        isolate=(unshare --map-root-user --mount --propagation private)
    fi
    exec env TESSAL_ISOLATED=1 "${isolate[@]}" "$@"
}

private_dev() {
    local dev=$1/dev node
    mkdir "$dev"
    mount -t tmpfs -o mode=755 tessal-dev "$dev"
    # fuse for the tests of a file system that stops answering.
    for node in null zero full random urandom tty fuse; do
        [ -e "/dev/$node" ] || continue
        touch "$dev/$node"
        mount --bind "/dev/$node" "$dev/$node"
    done
    # Pseudo-terminals of a private instance, so that those of the run are
    # all that is there.
    mkdir "$dev/pts" "$dev/shm"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 tessal-pts "$dev/pts"
    ln -s pts/ptmx "$dev/ptmx"
    mount -t tmpfs tessal-shm "$dev/shm"
    ln -s /proc/self/fd "$dev/fd"
    mount --rbind "$dev" /dev
}

# A lock folder of the run's own over /run/lock (where /var/lock points), as
# writable by everyone as the system's, so that the lock files of the run's
# programs never reach the machine's.
private_locks() {
    mount -t tmpfs -o mode=1777 tessal-lock /run/lock
    [ -z "$(ls -A /run/lock)" ] || { echo "refusing to run: /run/lock is not the run's own"; return 1; }
}

require_test_port() {
    local kind
    [ "${TESSAL_ISOLATED:-}" = 1 ] || { echo "refusing to run: not in a runner's namespace"; return 1; }
    kind=$(stat -L -c %t "$1" 2>/dev/null) || { echo "refusing to run: no $1"; return 1; }
    # Pseudo-terminal slaves have majors 136 to 143 (0x88 to 0x8f).
    case $kind in 88 | 89 | 8a | 8b | 8c | 8d | 8e | 8f) ;;
    *) echo "refusing to run: $1 is no pseudo-terminal of the test's"; return 1 ;;
    esac
}

refuse_serial_nodes() {
    local node
    for node in /dev/ttyS* /dev/ttyUSB* /dev/ttyACM* /dev/ttyAMA* /dev/serial; do
        if [ -e "$node" ]; then
            echo "refusing to run: $node is still there"
            return 1
        fi
    done
}

far_ends_pid=
start_far_ends() {
    local work=$1 peer=$2
    shift 2
    mkfifo "$work/peer.in"
    mkdir "$work/peer-state"
    # The list of ports exists before the peer starts: the shell of the
    # background job opens it only after the fifo, which waits for our end.
    : >"$work/peer.out"
    "$peer" --state "$work/peer-state" "$@" <"$work/peer.in" >"$work/peer.out" &
    far_ends_pid=$!
    exec 3>"$work/peer.in" # the peer serves until this closes
    local tries=0
    while [ "$(wc -l <"$work/peer.out")" -lt $# ] && [ $tries -lt 100 ]; do
        sleep 0.05
        tries=$((tries + 1))
    done
    mapfile -t slaves <"$work/peer.out"
    [ ${#slaves[@]} -eq $# ] || { echo "pty_peer gave no ports"; return 1; }
    export TESSAL_PEER_IN=$work/peer.in TESSAL_PEER_OUT=$work/peer.out
    export TESSAL_PEER_STATE=$work/peer-state
    # Whether the far ends may hang up a port (pty_peer's hangup), which
    # takes the machine's root, not a user namespace's.
    TESSAL_PEER_HANGUP=0
    [ "$(awk '{print $1 $2}' /proc/self/uid_map)" != 00 ] || TESSAL_PEER_HANGUP=1
    export TESSAL_PEER_HANGUP
}

leave_isolation() {
    if [ -n "$far_ends_pid" ]; then kill "$far_ends_pid" 2>/dev/null || true; fi
    umount /run/lock 2>/dev/null || true
    umount -R /dev 2>/dev/null || true
    umount -R "$1/dev" 2>/dev/null || true
}

port_users() {
    local want
    want=$(stat -L -c %t:%T:%d "$port")
    stat -L -c '%n %t:%T:%d' /proc/[0-9]*/fd/* 2>/dev/null |
        sed -n "s|^/proc/\([0-9]*\)/fd/[0-9]* $want\$|\1|p" | sort -u |
        grep -vx "${module_pid:-none}"
}
