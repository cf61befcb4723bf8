#!/usr/bin/env bash
# The installed program as a screen reader meets it (run inside
# run_on_test_port.sh, on the test's X display):
#   accessible_linux.sh <tessal>
# Starts a D-Bus session of the test's own, in which the accessibility bus
# starts on demand as on a desktop, and hands over to accessible_linux.py,
# which starts the program and reads its window through AT-SPI. Home,
# runtime, configuration and cache folders are the test's own, so that
# nothing of the buses or the toolkit lands in the user's.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/lib/prelude.sh"
. "$support/isolated_ports.sh"
require_test_port || exit 1
binary=$1
own_home
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
# Debian's own Python, whose packages hold the AT-SPI reader.
env -u NO_AT_BRIDGE -u GTK_MODULES -u DBUS_SESSION_BUS_ADDRESS -u AT_SPI_BUS_ADDRESS \
    dbus-run-session -- /usr/bin/python3 "$here/accessible_linux.py" "$binary" "$work/stderr" "$test_port" \
    2>"$work/buses"
status=$?
# The buses' own chatter, and the reader's errors, only when it failed.
[ $status -eq 0 ] || { echo "--- the buses' and the reader's standard error:"; cat "$work/buses"; }
exit $status
