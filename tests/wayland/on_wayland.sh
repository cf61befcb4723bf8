#!/usr/bin/env bash
# Runs a command on a headless Wayland compositor of its own, as a user's
# Wayland session would run it, with no X display at all: GTK programs
# started there take their Wayland backend, and the helpers of
# scripts/lib/keyboard.sh drive them through the compositor's keyboard
# (scripts/lib/wayland_session.sh).
#   on_wayland.sh [--scale N] <wayland_input> <command> [argument ...]
# The command's status is the run's.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/lib/prelude.sh"
. "$support/wayland_session.sh"
scale=1
if [ "${1:-}" = --scale ]; then
    scale=$2
    shift 2
fi
input=$1
shift
chmod 755 "$work"
at_exit stop_compositor
if [ "$(id -u)" -eq 0 ] && ! setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$work"; then
    echo "FAIL: the compositor's user may not enter $work (a folder above it is closed)"
    exit 1
fi
start_compositor "$work" "$input" "$scale" || exit 1
"$@"
status=$?
[ $status -eq 0 ] || { echo "--- the compositor's log:"; tail -n 20 "$work/sway.log"; }
exit $status
