# Sourced by the tests of whole programs: waiting for what a program, or a
# far end, does in its own time, and the hex form they compare bytes in.

# to_hex: standard input as one line of hex, so that any byte survives.
to_hex() {
    od -An -v -tx1 | tr -d ' \n'
}

# wait_for_value <want> <tries> <pause> <command> [argument ...]: runs the
# command, <pause> seconds apart, until it prints <want>; leaves what it
# printed last in `got`, and returns 1 when it never printed <want>.
wait_for_value() {
    local want=$1 tries=$2 pause=$3
    shift 3
    while got=$("$@") && [ "$got" != "$want" ]; do
        tries=$((tries - 1))
        [ $tries -gt 0 ] || return 1
        sleep "$pause"
    done
    [ "$got" = "$want" ]
}
