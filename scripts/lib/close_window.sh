# Sourced by the smoke tests (after the prelude): ends a program the way a
# user does, on X11 or on a compositor of the tests' own (keyboard.sh).
#   shown_no_window <pid> <log> <what>
# says that the program, a child of this shell, showed no window (<what>
# says which) with its log, and ends it; returns 1.
#   close_with_alt_f4 <pid> <window> <log>
# Focuses the window, presses Alt+F4 and waits up to 30 s for the program to
# end; while its window is still there, it presses again every 5 s, as a
# user would when a loaded machine let the first press go by. Returns 0 when
# the program ended with exit code 0; otherwise says why (and shows the
# program's log) and returns 1.
. "$support/keyboard.sh"

shown_no_window() {
    echo "FAIL: $3"
    cat "$2"
    kill "$1" 2>/dev/null
    wait "$1" 2>/dev/null
    return 1
}

close_with_alt_f4() {
    local pid=$1 window=$2 log=$3 press code
    for press in 1 2 3 4 5 6; do
        if [ $press -eq 1 ] || window_shown "$window"; then
            focus_window "$window"
            press alt+F4
        fi
        if wait_until 5 gone "$pid"; then break; fi
    done
    if ! gone "$pid"; then
        echo "FAIL: still running after Alt+F4"
        kill "$pid"
        wait "$pid" 2>/dev/null
        return 1
    fi
    wait "$pid"
    code=$?
    if [ $code -ne 0 ]; then
        echo "FAIL: exit code $code"
        cat "$log"
        return 1
    fi
}
