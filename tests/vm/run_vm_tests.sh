#!/usr/bin/env bash
# The pass on the kernel's real serial drivers: boots Debian's kernel in
# qemu on this machine's root filesystem, read-only, and runs
# guest_tests.sh there with the programs of <build> (built for this
# machine, used unchanged; tessal installed from it as the package lays it
# out):
#   run_vm_tests.sh <build folder>
# Nothing in the guest reaches this machine's devices: its /dev is its own,
# and its ports' far ends are sockets of host.py. The last line says how many
# checks passed, failed and were skipped (a check that says "skipped: <why>"),
# after a "vm: skipped: <why>" line for each skipped one.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$1
case $build in /*) ;; *) build=$root/$build ;; esac
[ "$build" = "$root/build/vm" ] || { echo "run_vm_tests: the guest runs $root/build/vm" >&2; exit 2; }

# The program as the package lays it out, as a user runs it.
rm -rf "$build/installed"
cmake --install "$build" --prefix "$build/installed/usr" >/dev/null
image=$("$here/guest_image.sh")
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
python3 "$here/host.py" "$image" "$root" tests/vm/guest_tests.sh | tee "$log" || status=$?
passed=$(grep -c '^ok: ' "$log" || true)
failed=$(grep -c '^FAIL: ' "$log" || true)
# A guest that never got to its checks, or ended early, failed too.
if [ $status -ne 0 ] && [ "$failed" -eq 0 ]; then failed=1; fi
grep -q '^guest: [0-9]* failed$' "$log" || { [ "$failed" -gt 0 ] || failed=1; }
skipped=$(grep -c '^skipped: ' "$log" || true)
sed -n 's/^skipped: /vm: skipped: /p' "$log"
echo "vm: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
