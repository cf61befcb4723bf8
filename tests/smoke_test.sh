#!/usr/bin/env bash
# Starts the built program on the test's X display, with and without
# arguments, waits for its window, closes it the way a user does (Alt+F4)
# and expects exit code 0. It never presses Connect: the ports it lists are
# the machine's own devices.
# With ICON_SIZE set, the window must also show an icon of that size.
set -u
. "$(dirname "$0")/support/close_window.sh"
binary=$1
status=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT
run_once() {
    "$binary" "$@" >"$log" 2>&1 &
    local pid=$!
    # A search walks every window of the display and gives up when one of
    # them vanishes under it, so it is repeated until it finds ours.
    local window="" tries=0
    while [ -z "$window" ] && [ $tries -lt 200 ] && kill -0 "$pid" 2>/dev/null; do
        window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
        [ -n "$window" ] || sleep 0.1
        tries=$((tries + 1))
    done
    if [ -z "$window" ]; then
        echo "FAIL: no window shown (args: $*)"
        cat "$log"
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        return 1
    fi
    if [ -n "${ICON_SIZE:-}" ] &&
        ! xprop -id "$window" _NET_WM_ICON | grep -q "Icon ($ICON_SIZE x $ICON_SIZE)"; then
        echo "FAIL: the window has no $ICON_SIZE x $ICON_SIZE icon (args: $*)"
        status=1
    fi
    close_with_alt_f4 "$pid" "$window" "$log" || { echo "(args: $*)"; return 1; }
    echo "ok: window shown and closed with exit code 0 (args: ${*:-none})"
}
run_once || status=1
run_once --unknown-option some arguments || status=1
exit $status
