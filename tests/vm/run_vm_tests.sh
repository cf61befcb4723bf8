#!/usr/bin/env bash
# The pass on the kernel's real serial drivers: boots Debian's kernel in
# qemu on this machine's root filesystem, read-only, and runs
# guest_tests.sh there with the programs of <build> (built for this
# machine, used unchanged; tessal installed from it as the package lays it
# out):
#   run_vm_tests.sh <build folder>
# Nothing in the guest reaches this machine's devices: its /dev is its own,
# and its ports' far ends are sockets of host.py. Each check the guest
# reports ("ok: ...", "FAIL: ...", "skipped: ...") is one case of the JUnit
# file (tests/support/junit.py) that TESSAL_JUNIT names, or
# <build>/vm_tests.xml; a guest that never got to its last check fails as
# "the guest". Ends with the totals, and exits non-zero when any failed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/prelude.sh"
root=$(cd "$here/../.." && pwd)
build=$1
case $build in /*) ;; *) build=$root/$build ;; esac
[ "$build" = "$root/build/vm" ] || { echo "run_vm_tests: the guest runs $root/build/vm" >&2; exit 2; }
results=${TESSAL_JUNIT:-$build/vm_tests.xml}
rm -f "$results"
junit=(python3 "$support/junit.py")

# The program as the package lays it out, as a user runs it.
rm -rf "$build/installed"
cmake --install "$build" --prefix "$build/installed/usr" >/dev/null
image=$("$here/guest_image.sh")
status=0
python3 "$here/host.py" "$image" "$root" tests/vm/guest_tests.sh | tee "$work/said" || status=$?
"${junit[@]}" lines "$results" <"$work/said"
grep -q '^guest: [0-9]* failed$' "$work/said" ||
    "${junit[@]}" case "$results" "the guest" failed "it ended before its last check (host.py's status $status)"
"${junit[@]}" settle "$results" "the guest" "$status"
"${junit[@]}" totals "$results"
