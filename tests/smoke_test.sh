#!/usr/bin/env bash
# Starts the built program on the test's X display, with and without
# arguments, waits for its window, closes it the way a user does (Alt+F4)
# and expects exit code 0. Its X11 class is the desktop entry's ID, by
# which docks and task bars find the entry's name and icon, and its title
# is empty. It never presses Connect: the ports it lists are
# the machine's own devices.
# With ICON_SIZE set, the window must also show an icon of that size within
# 10 s: the installed theme's icon replaces the built-in one only once the
# first frame is out.
set -u
. "$(dirname "$0")/../scripts/lib/prelude.sh"
. "$support/close_window.sh"
. "$support/keyboard.sh"
binary=$1
status=0
own_home
log=$work/log
has_icon() {
    xprop -id "$1" _NET_WM_ICON | grep -q "Icon ($2 x $2)"
}
run_once() {
    "$binary" "$@" >"$log" 2>&1 &
    local pid=$!
    local window
    window=$(wait_for_window "$pid")
    [ -n "$window" ] || { shown_no_window "$pid" "$log" "no window shown (args: $*)"; return 1; }
    if [ -n "${ICON_SIZE:-}" ] && ! wait_until 10 has_icon "$window" "$ICON_SIZE"; then
        echo "FAIL: the window has no $ICON_SIZE x $ICON_SIZE icon (args: $*)"
        status=1
    fi
    local class
    class=$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = //p')
    if [ "$class" != '"org.tessal.Tessal", "org.tessal.Tessal"' ]; then
        echo "FAIL: the window's WM_CLASS is $class, not the desktop entry's ID (args: $*)"
        status=1
    fi
    if xprop -id "$window" _NET_WM_NAME WM_NAME | sed -n 's/^[A-Z_]*([A-Z0-9_]*) = //p' |
        grep -qv '^\(""\)\?$'; then
        echo "FAIL: the window has a title: $(xprop -id "$window" _NET_WM_NAME WM_NAME) (args: $*)"
        status=1
    fi
    close_with_alt_f4 "$pid" "$window" "$log" || { echo "(args: $*)"; return 1; }
    echo "ok: window shown and closed with exit code 0 (args: ${*:-none})"
}
run_once || status=1
run_once --unknown-option some arguments || status=1
exit $status
