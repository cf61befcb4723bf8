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
. "$here/../support/isolated_ports.sh"
require_test_port /dev/ttyUSB0 || exit 1
binary=$1
folders=$(mktemp -d)
trap 'rm -rf "$folders"' EXIT
mkdir -m 700 "$folders/home" "$folders/runtime" "$folders/config" "$folders/cache" "$folders/data"
# Debian's own Python, whose packages hold the AT-SPI reader.
HOME=$folders/home XDG_RUNTIME_DIR=$folders/runtime XDG_CONFIG_HOME=$folders/config \
    XDG_CACHE_HOME=$folders/cache XDG_DATA_HOME=$folders/data \
    env -u NO_AT_BRIDGE -u GTK_MODULES -u DBUS_SESSION_BUS_ADDRESS -u AT_SPI_BUS_ADDRESS \
    dbus-run-session -- /usr/bin/python3 "$here/accessible_linux.py" "$binary" "$folders/stderr" \
    2>"$folders/buses"
status=$?
# The buses' own chatter, and the reader's errors, only when it failed.
[ $status -eq 0 ] || { echo "--- the buses' and the reader's standard error:"; cat "$folders/buses"; }
exit $status
