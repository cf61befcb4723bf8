# Sourced by the tests of how a whole program ends on the test's port
# (inside run_on_test_port.sh, on the test's X display, after the prelude
# and keyboard.sh):
#   start_connected <tessal> <log>
# starts the program with its output to <log>, chooses COM1 and presses
# Connect by keyboard, and returns once the port's lock file names the
# program; sets `pid` and `window`. Returns 1 when it cannot, with the
# reason in `why`.
#   port_left_free <port_probe>
# returns 0 when no lock file is left for the port and the module opens it
# again (it refuses a port that is still in another's exclusive mode);
# else 1, with the reason in `why`.
#   ended <pid> <expected status>
# waits for the process, a child of this shell, to end, and checks its
# status; else returns 1, with the reason in `why`.

start_connected() {
    local tessal=$1 log=$2
    "$tessal" >"$log" 2>&1 &
    pid=$!
    window=$(wait_for_window "$pid")
    [ -n "$window" ] || { why="no window shown"; return 1; }
    focus_window "$window"
    choose_first_port || { why="COM1 is not listed"; return 1; }
    press Tab Tab space
    wait_for_value "$pid" "$patience" lock_owner || { why="Connect made no lock file"; return 1; }
}

port_left_free() {
    local opened
    if [ -e "$port_lock" ]; then
        why="the lock file is left behind: $(tr '\n' ' ' <"$port_lock")"
        return 1
    fi
    opened=$("$1" open 2>&1)
    [ "$opened" = opened ] || { why="the port does not open again: $opened"; return 1; }
}

ended() {
    local status
    wait_until "$patience" gone "$1" || { why="still running"; kill -KILL "$1"; return 1; }
    wait "$1"
    status=$?
    [ "$status" -eq "$2" ] || { why="ended with status $status, not $2"; return 1; }
}
