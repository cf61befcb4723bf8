# Sourced first, instead of the prelude, by a runner that starts whole
# programs where the only serial ports are the test's own
# (tests/e2e/run_on_test_port.sh, tests/win/run_wine_tests.sh): runs the
# runner again in a private mount namespace (scripts/lib/isolation.sh),
# then gives it the prelude and isolated_ports.sh, and puts its /dev of the
# bare necessities and pseudo-terminals of its own in place, refusing to go
# on while a serial node of the machine is still there. At the exit the far
# ends stop and the mounts go, after what the runner gives at_exit itself.
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/isolation.sh"
# Inside a root entered by chroot (sbuild's unshare mode builds the package
# in one) the kernel lets no process make a namespace of its own: the run
# skips, saying so, rather than start where the machine's devices show.
if [ "${TESSAL_ISOLATED:-}" != 1 ] && ! unshare --map-root-user --mount true 2>/dev/null &&
    ! { [ "$(id -u)" -eq 0 ] && unshare --mount true 2>/dev/null; }; then
    echo "skipped: no mount namespace of the test's own can be made here (a root entered by chroot, as sbuild builds in, allows none)"
    exit 77
fi
run_isolated "$0" "$@"
. "$(dirname "${BASH_SOURCE[0]}")/prelude.sh"
. "$support/isolated_ports.sh"
at_exit 'leave_isolation "$work"'
private_dev "$work" tty fuse pts
refuse_serial_nodes
