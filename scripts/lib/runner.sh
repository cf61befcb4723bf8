# Sourced first, instead of the prelude, by a runner that starts whole
# programs where the only serial ports are the test's own
# (tests/e2e/run_on_test_port.sh, tests/win/run_wine_tests.sh): runs the
# runner again in a private mount namespace (scripts/lib/isolation.sh),
# then gives it the prelude and isolated_ports.sh, and puts its /dev of the
# bare necessities and pseudo-terminals of its own in place, refusing to go
# on while a serial node of the machine is still there. At the exit the far
# ends stop and the mounts go, after what the runner gives at_exit itself.
. "$(dirname "${BASH_SOURCE[0]}")/isolation.sh"
can_isolate || { echo "skipped: $isolation_unavailable"; exit 77; }
run_isolated "$0" "$@"
. "$(dirname "${BASH_SOURCE[0]}")/prelude.sh"
. "$support/isolated_ports.sh"
at_exit 'leave_isolation "$work"'
private_dev "$work" tty fuse pts
refuse_serial_nodes
