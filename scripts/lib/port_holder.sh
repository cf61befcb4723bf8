# Sourced by the tests that have the module hold a port while something
# else tries it or ends it (after the prelude):
#   hold_module <says> <command> [argument ...]
#       starts the command (`port_probe hold`, say, or a function that runs
#       it as another user) with its input from a pipe that stays open, and
#       its output in $work/hold.out; returns once its first line is
#       <says>, else fails. Sets module_pid.
#   let_go          closes the pipe, on which the command ends its hold
#   release_module  lets go and waits for the command to end
module_pid=

hold_module() {
    local says=$1
    shift
    rm -f "$work/hold.in"
    mkfifo "$work/hold.in"
    # There before the holder's shell gets to it, which is after the fifo.
    : >"$work/hold.out"
    ("$@") <"$work/hold.in" >"$work/hold.out" 2>&1 &
    module_pid=$!
    exec 4>"$work/hold.in"
    wait_for_value "$says" "$patience" head -n 1 "$work/hold.out"
}

let_go() {
    exec 4>&-
}

release_module() {
    [ -n "$module_pid" ] || return 0
    let_go
    wait "$module_pid" 2>/dev/null
    module_pid=
}
