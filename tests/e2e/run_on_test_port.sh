#!/usr/bin/env bash
# Runs a command where the only serial port is the test's own: a
# pseudo-terminal pair whose far end pty_peer plays, whose slave is
# /dev/ttyUSB0 and which /sys/class/tty describes as a USB adapter, so a
# program run there lists it as COM1.
#   run_on_test_port.sh [--installed <build folder>] <pty_peer> <command> [argument ...]
# With --installed, the build tree is first installed into a folder of the
# run's own, as the package lays it out, with a home of the run's own, and
# the command (a walk: walk_linux.sh, accessible_linux.sh, ...) is given
# the installed binary before its arguments. The command finds the far end
# through TESSAL_PEER_IN, TESSAL_PEER_OUT and TESSAL_PEER_STATE
# (scripts/lib/far_end.sh). With DISPLAY set (xvfb-run), windows go to that
# display.
#
# Everything happens in a mount namespace of the run's own, with a /dev, a
# /sys/class/tty and a /run/lock of its own; the run refuses to start when
# any of them still shows something of the machine.
set -euo pipefail

. "$(dirname "$0")/../../scripts/lib/runner.sh"
installed=
if [ "${1:-}" = --installed ]; then
    installed=$2
    shift 2
fi
peer=$1
shift
if [ -n "$installed" ]; then
    own_home
    cmake --install "$installed" --prefix "$work/usr" >/dev/null
    set -- "$1" "$work/usr/bin/tessal" "${@:2}"
fi
at_exit 'umount "$test_port" 2>/dev/null || true; umount /sys/class/tty 2>/dev/null || true'
private_locks

start_far_ends "$work" "$peer" silent
slave=${slaves[0]}
touch "$test_port"
mount --bind "$slave" "$test_port"

# The adapter as the kernel would describe it: its tty entry, and above
# it the USB interface and the USB device with its strings.
mount -t tmpfs -o mode=755 tessal-tty /sys/class/tty
name=${test_port#/dev/}
usb=$work/sys/usb1/1-1
mkdir -p "$usb/1-1:1.0/$name/tty"
echo 0403 >"$usb/idVendor"
echo 6001 >"$usb/idProduct"
echo "Tessal" >"$usb/manufacturer"
echo "Tessal test adapter" >"$usb/product"
mkdir "/sys/class/tty/$name"
ln -s "$usb/1-1:1.0/$name" "/sys/class/tty/$name/device"

entries=$(ls -A /sys/class/tty)
[ "$entries" = "$name" ] || { echo "refusing to run: /sys/class/tty holds $entries"; exit 1; }
[ "$(stat -c %t:%T "$test_port")" = "$(stat -c %t:%T "$slave")" ] ||
    { echo "refusing to run: $test_port is not the test's port"; exit 1; }

"$@"
