# Sourced by the smoke tests: closes a program's window the way a user does.
#   close_with_alt_f4 <pid> <window> <log>
# Focuses the window, presses Alt+F4 and waits up to 30 s for the program to
# end; while its window is still there, it presses again every 5 s, as a
# user would when a loaded machine let the first press go by. Returns 0 when
# the program ended with exit code 0; otherwise says why (and shows the
# program's log) and returns 1.
. "$(dirname "${BASH_SOURCE[0]}")/keyboard.sh"
close_with_alt_f4() {
    local pid=$1 window=$2 log=$3 waited=0 code
    focus_window "$window"
    press alt+F4
    while kill -0 "$pid" 2>/dev/null && [ $waited -lt 300 ]; do
        sleep 0.1
        waited=$((waited + 1))
        if [ $((waited % 50)) -eq 0 ] && window_shown "$window"; then
            focus_window "$window"
            press alt+F4
        fi
    done
    if kill -0 "$pid" 2>/dev/null; then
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
