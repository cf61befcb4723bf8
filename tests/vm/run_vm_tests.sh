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
#   run_vm_tests.sh build/vm-raspi   the Raspberry Pi 3's own UARTs: the same
#                                    kernel on qemu's raspi3b machine with the
#                                    Pi 3's device tree, that root as its SD
#                                    card, running raspi_guest_tests.sh with
#                                    the programs of build/vm-raspi twice: as
#                                    Debian's kernel numbers the mini UART
#                                    (ttyS1), then with one 8250 slot (ttyS0)
# tessal is installed from the build as the package lays it out.
# Nothing in a guest reaches this machine's devices: its /dev is its own,
# and its ports' far ends are sockets of host.py. Each check the guest
# reports ("ok: ...", "FAIL: ...", "skipped: ...") is one case of the JUnit
# file (scripts/lib/junit.py) that TESSAL_JUNIT names, or
# <build>/vm_tests.xml; a guest that never got to its last check fails as
# "the guest". Ends with the totals, and exits non-zero when any failed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/lib/prelude.sh"
root=$(cd "$here/../.." && pwd)
build=$1
case $build in /*) ;; *) build=$root/$build ;; esac
case $build in
"$root/build/vm") pass=vm ;;
"$root/build/vm-arm64") pass=vm-arm64 ;;
"$root/build/vm-raspi") pass=vm-raspi ;;
*) echo "run_vm_tests: the guests run $root/build/vm, $root/build/vm-arm64 or $root/build/vm-raspi" >&2; exit 2 ;;
esac
results=${TESSAL_JUNIT:-$build/vm_tests.xml}
rm -f "$results"
junit=(python3 "$support/junit.py")

# The program as the package lays it out, as a user runs it.
rm -rf "$build/installed"
cmake --install "$build" --prefix "$build/installed/usr" >/dev/null
host=(python3 "$here/host.py")
if [ $pass != vm ]; then
    # What the guest runs beside the program: its display and the tools
    # that drive and read it, the toolkit, and busybox for its first process.
    made=0
    guest_root=$("$root/scripts/lib/clean-root" path --arch arm64 bookworm \
        busybox-static libwxgtk3.2-1 libgtk-3-0 xvfb xauth xdotool x11-utils xclip \
        x11-xserver-utils fonts-dejavu-core procps) || made=$?
    if [ $made -eq 77 ]; then
        "${junit[@]}" case "$results" "the guest" skipped \
            "the ARM guest's root is a clean root, which takes the machine's root"
        "${junit[@]}" totals "$results"
        exit 0
    fi
    if [ $made -ne 0 ]; then
        "${junit[@]}" case "$results" "the guest" failed "no root for the ARM guest"
        "${junit[@]}" totals "$results"
        exit 1
    fi
    if [ $pass = vm-arm64 ]; then
        image=$("$here/guest_image.sh" arm64 "$guest_root/bin/busybox")
        host+=(--arm64 "$guest_root")
        script=tests/vm/arm64_guest_tests.sh
    else
        image=$("$here/guest_image.sh" raspi "$guest_root/bin/busybox" "$guest_root")
        # The project reaches the guest in its initramfs, after the cached
        # one: what the guest's script needs of it and of the build.
        mkdir -p "$work/project/project/build" "$work/project/project/scripts"
        cp -a "$root/tests" "$work/project/project/"
        cp -a "$root/scripts/lib" "$work/project/project/scripts/"
        mkdir -p "$work/project/project/build/vm-raspi/tests/tools"
        cp -a "$build/installed" "$work/project/project/build/vm-raspi/"
        cp -a "$build/tests/tools/port_probe" "$build/tests/tools/layer_open" \
            "$work/project/project/build/vm-raspi/tests/tools/"
        (cd "$work/project" && find . -print0 | cpio --null -o -H newc --quiet | gzip -1) |
            cat "$image/initrd.img" - >"$work/initrd.img"
        host+=(--raspi "$work/initrd.img")
        script=tests/vm/raspi_guest_tests.sh
    fi
else
    image=$("$here/guest_image.sh")
    script=tests/vm/guest_tests.sh
fi
# Each boot of the guest, its kernel arguments added: the Pi's second has
# one 8250 slot, as Raspberry Pi OS's kernel does.
boots=("")
[ $pass != vm-raspi ] || boots+=("8250.nr_uarts=1")
status=0
for boot in "${boots[@]}"; do
    said=0
    # shellcheck disable=SC2086
    "${host[@]}" "$image" "$root" "$script" $boot | tee "$work/said" || said=$?
    "${junit[@]}" lines "$results" <"$work/said"
    grep -q '^guest: [0-9]* failed$' "$work/said" ||
        "${junit[@]}" case "$results" "the guest${boot:+ ($boot)}" failed "it ended before its last check (host.py's status $said)"
    [ $said -eq 0 ] || status=$said
done
"${junit[@]}" settle "$results" "the guest" "$status"
"${junit[@]}" totals "$results"
