# Sourced by the runners that start a whole program on the test's own ports
# (through runner.sh), and by the tests that run inside them. Such a
# program looks for serial devices itself, so it must run where the
# machine's own devices cannot be seen: a mount namespace of its own
# (scripts/lib/isolation.sh: run_isolated) whose /dev holds only what
# programs need and the test's pseudo-terminals, `private_dev "$work" tty
# fuse pts` (fuse for the tests of a file system that stops answering).
#
#   refuse_serial_nodes      fails when any serial node of the machine is
#                            still in /dev
#   private_locks            puts an empty lock folder of the run's own over
#                            /run/lock
#   require_test_port        at the top of a test run inside a runner:
#                            fails unless the run is isolated and
#                            $test_port is a pseudo-terminal (the test's own
#                            port)
#   start_far_ends <work> <pty_peer> <role> ...
#                            starts the ports' far ends (pty_peer) and fills
#                            the array `slaves` with the ports' paths
#   leave_isolation <work>   stops the far ends and undoes private_dev and
#                            private_locks, for the runner's clean-up
#   port_users               the processes that have $test_port open, as
#                            root sees them, but for ${module_pid} (the
#                            module's own, in the tests that run it beside
#                            others)
. "$support/isolation.sh"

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
    kind=$(stat -L -c %t "$test_port" 2>/dev/null) || { echo "refusing to run: no $test_port"; return 1; }
    # Pseudo-terminal slaves have majors 136 to 143 (0x88 to 0x8f).
    case $kind in 88 | 89 | 8a | 8b | 8c | 8d | 8e | 8f) ;;
    *) echo "refusing to run: $test_port is no pseudo-terminal of the test's"; return 1 ;;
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
    wait_until 10 has_lines "$work/peer.out" $# || true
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
    leave_private_dev "$1"
}

port_users() {
    local want
    want=$(stat -L -c %t:%T:%d "$test_port")
    # Through xargs: a busy machine has more open files than one command
    # line may name.
    printf '%s\0' /proc/[0-9]*/fd/* | xargs -0 stat -L -c '%n %t:%T:%d' 2>/dev/null |
        sed -n "s|^/proc/\([0-9]*\)/fd/[0-9]* $want\$|\1|p" | sort -u |
        grep -vx "${module_pid:-none}"
}
