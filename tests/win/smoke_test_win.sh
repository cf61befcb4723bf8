#!/usr/bin/env bash
# The Windows program as a user meets it, under Wine on the test's X display
# (run inside run_wine_tests.sh): its window appears with an empty title, F1
# opens the about box "Welcome to...", Alt+F4 ends the program with exit
# code 0, and arguments change nothing. It never presses Connect.
#   smoke_test_win.sh <tessal.exe>
set -u
. "$(dirname "$0")/../support/close_window.sh"
exe=$1
status=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# Wine names each top-level X window after the executable's class.
wait_for_window() {
    local name=$1 tries=0 w
    while [ $tries -lt 300 ]; do
        for w in $(xdotool search --onlyvisible --classname '^tessal\.exe$' 2>/dev/null); do
            if [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$name" ]; then
                echo "$w"
                return
            fi
        done
        sleep 0.1
        tries=$((tries + 1))
    done
}

run_once() {
    wine "$exe" "$@" >"$log" 2>&1 &
    local pid=$!
    local window
    window=$(wait_for_window "")
    if [ -z "$window" ]; then
        echo "FAIL: no window with an empty title (args: $*)"
        cat "$log"
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        return 1
    fi
    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key --clearmodifiers F1
    local about
    about=$(wait_for_window "Welcome to...")
    if [ -z "$about" ]; then
        echo "FAIL: F1 opened no \"Welcome to...\" box (args: $*)"
        status=1
    else
        xdotool windowfocus --sync "$about" 2>/dev/null
        xdotool key --clearmodifiers Return
        local tries=0
        while xdotool getwindowname "$about" >/dev/null 2>&1 &&
            xwininfo -id "$about" 2>/dev/null | grep -q 'IsViewable' && [ $tries -lt 100 ]; do
            sleep 0.1
            tries=$((tries + 1))
        done
    fi
    close_with_alt_f4 "$pid" "$window" "$log" || { echo "(args: $*)"; return 1; }
    echo "ok: window shown, About opened, closed with exit code 0 (args: ${*:-none})"
}

run_once || status=1
run_once --unknown-option "some arguments" /x || status=1
exit $status
