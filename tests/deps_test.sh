#!/usr/bin/env bash
# Each part installs only what it uses: building and running the program
# take no test tools, only the Windows pass takes the Windows toolchain, and
# only the pass on real drivers takes qemu, only the ARM passes and the
# release the ARM builds' tools; the release takes what it builds
# and ships with, and no test tool.
#   deps_test.sh <scripts/deps>
set -u
deps=$1
status=0
has() { "$deps" --list "$1" | grep -qxE "$2"; }
windows='mingw-w64|nsis|wine|wine64|wine32:i386'
for part in build unit asan fuzz vm bench; do
    if has "$part" "$windows"; then
        echo "FAIL: $part installs the Windows toolchain"
        status=1
    fi
done
for part in build unit asan fuzz wine bench; do
    if has "$part" 'qemu-system-x86|busybox-static'; then
        echo "FAIL: $part installs the guest's tools"
        status=1
    fi
done
for part in build unit asan fuzz wine vm bench; do
    if has "$part" 'crossbuild-essential-.*|.*:arm64|.*:armhf|qemu-user|qemu-system-arm'; then
        echo "FAIL: $part installs the ARM builds' tools"
        status=1
    fi
done
# The ARM passes run qemu's user mode by hand: no part installs what would
# register a binfmt handler on the machine.
for part in arm64 armhf vm-arm64 release; do
    if has "$part" 'qemu-user-binfmt|binfmt-support'; then
        echo "FAIL: $part installs a binfmt handler for the machine"
        status=1
    fi
done
for part in arm64 armhf; do
    for p in "crossbuild-essential-$part" "libwxgtk3.2-dev:$part" "libgtest-dev:$part" qemu-user; do
        has "$part" "$p" || { echo "FAIL: the $part pass lacks $p"; status=1; }
    done
done
has vm-arm64 qemu-system-arm || { echo "FAIL: the ARM guest lacks qemu-system-arm"; status=1; }
if has build 'googletest|libgtest-dev|xvfb|clang|lintian|python3-pyatspi'; then
    echo "FAIL: building the program installs test tools"
    status=1
fi
for p in mingw-w64 nsis wine32:i386; do
    has wine "$p" || { echo "FAIL: the Windows pass lacks $p"; status=1; }
done
for part in unit asan; do
    has "$part" python3-pyatspi || { echo "FAIL: the $part pass lacks the AT-SPI reader"; status=1; }
done
for part in unit asan; do
    has "$part" sway || { echo "FAIL: the $part pass lacks the Wayland compositor"; status=1; }
done
if has build 'sway|wl-clipboard|grim'; then
    echo "FAIL: building the program installs the Wayland tests' compositor"
    status=1
fi
for p in qemu-system-x86 busybox-static kmod cpio; do
    has vm "$p" || { echo "FAIL: the pass on real drivers lacks $p"; status=1; }
done
for p in git dpkg-dev mingw-w64 nsis xvfb xdotool x11-apps netpbm fonts-dejavu-core; do
    has release "$p" || { echo "FAIL: the release lacks $p"; status=1; }
done
if has release 'googletest|libgtest-dev|lintian|wine|wine32:i386|qemu-system-x86'; then
    echo "FAIL: making the release installs test tools"
    status=1
fi
# The reproducibility check's variations: its clock, its shuffled folders
# (a FUSE file system) and its locales are the check's alone.
for p in reprotest diffoscope-minimal faketime disorderfs locales-all debhelper; do
    has reprotest "$p" || { echo "FAIL: the reprotest pass lacks $p"; status=1; }
done
for part in build unit asan release; do
    if has "$part" 'reprotest|faketime|disorderfs|locales-all'; then
        echo "FAIL: $part installs the reproducibility check's tools"
        status=1
    fi
done
"$deps" --list bogus >/dev/null 2>&1 && { echo "FAIL: an unknown part is accepted"; status=1; }
[ $status -eq 0 ] && echo "each part installs only what it uses"
exit $status
