#!/usr/bin/env bash
# Asks a window to close as a Wayland desktop does when its title bar's
# close button or a task bar's Close is pressed: the compositor sends the
# window's xdg_toplevel a close event.
#   compositor_close.sh <window>   (its container's id in the compositor's tree)
set -eu
swaymsg "[con_id=$1] kill" >/dev/null
