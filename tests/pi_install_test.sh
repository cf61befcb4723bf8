#!/usr/bin/env bash
# A Raspberry Pi package installed with apt on a clean Debian of its release:
#   pi_install_test.sh <package.deb> <suite>
# In a clean root of <suite> holding only a minimal Debian, with the
# package's architecture beside this machine's (multiarch: dpkg and the
# maintainer scripts are this machine's programs) and what the package
# depends on downloaded but not installed (no network is needed):
# `apt-get install ./<package>` resolves and installs it with every library
# it needs of its architecture; the installed /usr/bin/tessal, started
# through qemu's user mode (this machine's static qemu, bound in) with no
# display, gets as far as the toolkit, every library loaded and started;
# `apt-get purge --autoremove tessal` takes every file of the package away.
# The window itself on ARM is the ARM passes' and the ARM guest's.
#   pi_install_test.sh --refused <package.deb> <suite>
# checks instead that apt refuses the package there, naming what it lacks.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source=$(dirname "$here")

if [ "${1:-}" = --inside ]; then
    . "$here/roots/package_steps.sh"
    install_package "$2"
    said=$(env -u DISPLAY -u WAYLAND_DISPLAY "$3" /usr/bin/tessal 2>&1) && code=0 || code=$?
    [[ $said == *"Unable to initialize GTK"* ]] && { [ $code -lt 129 ] || [ $code -gt 192 ]; } ||
        { echo "FAIL: the installed program, started with no display, ended with $code: $said"; exit 1; }
    echo "ok: the installed tessal starts as far as the toolkit, which has no display"
    dpkg -L tessal | while read -r path; do [ -d "$path" ] || echo "$path"; done >/tmp/files
    purge_package
    left=$(while read -r path; do [ ! -e "$path" ] || echo "$path"; done </tmp/files)
    [ -z "$left" ] || { echo "FAIL: left after removal: $left"; exit 1; }
    echo "ok: apt-get purge --autoremove tessal took away its $(wc -l </tmp/files) files"
    exit 0
fi
if [ "${1:-}" = --inside-refused ]; then
    said=$(apt-get -s -q install "$2" 2>&1) && { echo "FAIL: apt would install $(basename "$2")"; exit 1; }
    lacks=$(sed -n 's/^ *\(tessal *: *\)\?Depends: \([^ ]*\).*/\2/p' <<<"$said" | sort -u | paste -sd' ' -)
    echo "ok: apt refuses $(basename "$2") here; it lacks: ${lacks:-(see apt)}"
    exit 0
fi

refused=false
if [ "${1:-}" = --refused ]; then
    refused=true
    shift
fi
deb=$(realpath "$1")
suite=$2
. "$source/scripts/lib/pi_builds.sh"
made=0
if $refused; then
    image=$("$source/scripts/lib/clean-root" path --arch "amd64,$(dpkg-deb -f "$deb" Architecture)" "$suite") || made=$?
else
    image=$(pi_install_root "$deb" "$suite") || made=$?
fi
[ $made -ne 77 ] || { echo "skipped: no clean root of $suite could be made"; exit 77; }
[ $made -eq 0 ] || { echo "FAIL: no clean root of $suite"; exit 1; }
echo "$(basename "$deb") in a clean root of $suite ($(basename "$image"))"
inside=--inside
! $refused || inside=--inside-refused
case $(dpkg-deb -f "$deb" Architecture) in arm64) qemu=qemu-aarch64-static ;; *) qemu=qemu-arm-static ;; esac
qemu=$(command -v "$qemu") || { echo "FAIL: no $qemu (qemu-user-static) on this machine"; exit 1; }
# The package and the emulator, in the test's own folder bound into the root.
. "$here/../scripts/lib/prelude.sh"
cp "$deb" "$qemu" "$work/"
"$source/scripts/lib/clean-root" run --ro-bind "$source" --ro-bind "$work" \
    "$image" "$here/pi_install_test.sh" "$inside" "$work/$(basename "$deb")" "$work/$(basename "$qemu")"
