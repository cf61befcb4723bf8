#!/usr/bin/env bash
# The Windows program as a user meets it, under Wine on the test's X display
# (run inside run_wine_tests.sh): its window appears with an empty title, F1
# opens the about box "Welcome to...", Alt+F4 ends the program with exit
# code 0, and arguments change nothing. It never presses Connect.
#   smoke_test_win.sh <tessal.exe>
set -u
. "$(dirname "$0")/../../scripts/lib/prelude.sh"
. "$support/keyboard.sh"
. "$support/close_window.sh"
exe=$1
status=0
log=$work/log

# about_closed <window>: the about box is gone, or no longer shown.
about_closed() {
    ! xdotool getwindowname "$1" >/dev/null 2>&1 || ! xwininfo -id "$1" 2>/dev/null | grep -q IsViewable
}

run_once() {
    wine "$exe" "$@" >"$log" 2>&1 &
    local pid=$!
    local window
    window=$(wait_for_wine_window "")
    [ -n "$window" ] || { shown_no_window "$pid" "$log" "no window with an empty title (args: $*)"; return 1; }
    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key --clearmodifiers F1
    local about
    about=$(wait_for_wine_window "Welcome to...")
    if [ -z "$about" ]; then
        echo "FAIL: F1 opened no \"Welcome to...\" box (args: $*)"
        status=1
    else
        xdotool windowfocus --sync "$about" 2>/dev/null
        xdotool key --clearmodifiers Return
        wait_until 10 about_closed "$about" || true
    fi
    close_with_alt_f4 "$pid" "$window" "$log" || { echo "(args: $*)"; return 1; }
    echo "ok: window shown, About opened, closed with exit code 0 (args: ${*:-none})"
}

run_once || status=1
run_once --unknown-option "some arguments" /x || status=1
exit $status
