#!/usr/bin/env bash
# The passes on the kernel's real serial drivers, in qemu guests:
#   run_vm_tests.sh build/vm         the PC's: Debian's amd64 kernel on this
#                                    machine's root filesystem, read-only,
#                                    running guest_tests.sh with the programs
#                                    of build/vm (built for this machine,
#                                    used unchanged)
#   run_vm_tests.sh build/vm-arm64   the Raspberry Pi's UART: Debian's arm64
#                                    kernel on a clean root of Debian's arm64
#                                    userspace (scripts/lib/clean-root, kept
#                                    in the cache), running
#                                    arm64_guest_tests.sh with the programs
#                                    of build/vm-arm64, the arm64 build
# tessal is installed from the build as the package lays it out.
# Nothing in a guest reaches this machine's devices: its /dev is its own,
# and its ports' far ends are sockets of host.py. The last line says how many
# checks passed, failed and were skipped (a check that says "skipped: <why>"),
# after a "<pass>: skipped: <why>" line for each skipped one.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$1
case $build in /*) ;; *) build=$root/$build ;; esac
case $build in
"$root/build/vm") pass=vm ;;
"$root/build/vm-arm64") pass=vm-arm64 ;;
*) echo "run_vm_tests: the guests run $root/build/vm or $root/build/vm-arm64" >&2; exit 2 ;;
esac

# The program as the package lays it out, as a user runs it.
rm -rf "$build/installed"
cmake --install "$build" --prefix "$build/installed/usr" >/dev/null
host=(python3 "$here/host.py")
if [ $pass = vm-arm64 ]; then
    # What the guest runs beside the program: its display and the tools
    # that drive and read it, the toolkit, and busybox for its first process.
    made=0
    guest_root=$("$root/scripts/lib/clean-root" path --arch arm64 bookworm \
        busybox-static libwxgtk3.2-1 libgtk-3-0 xvfb xauth xdotool x11-utils xclip \
        x11-xserver-utils fonts-dejavu-core procps) || made=$?
    if [ $made -eq 77 ]; then
        echo "skipped: the ARM guest's root is a clean root, which takes the machine's root"
        echo "$pass: skipped: the ARM guest's root is a clean root, which takes the machine's root"
        echo "$pass: 0 passed, 0 failed, 1 skipped"
        exit 0
    fi
    [ $made -eq 0 ] || { echo "FAIL: no root for the ARM guest"; echo "$pass: 0 passed, 1 failed, 0 skipped"; exit 1; }
    image=$("$here/guest_image.sh" arm64 "$guest_root/bin/busybox")
    host+=(--arm64 "$guest_root")
    script=tests/vm/arm64_guest_tests.sh
else
    image=$("$here/guest_image.sh")
    script=tests/vm/guest_tests.sh
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
"${host[@]}" "$image" "$root" "$script" | tee "$log" || status=$?
passed=$(grep -c '^ok: ' "$log" || true)
failed=$(grep -c '^FAIL: ' "$log" || true)
# A guest that never got to its checks, or ended early, failed too.
if [ $status -ne 0 ] && [ "$failed" -eq 0 ]; then failed=1; fi
grep -q '^guest: [0-9]* failed$' "$log" || { [ "$failed" -gt 0 ] || failed=1; }
skipped=$(grep -c '^skipped: ' "$log" || true)
sed -n "s/^skipped: /$pass: skipped: /p" "$log"
echo "$pass: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
