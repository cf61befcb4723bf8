#!/usr/bin/env bash
# The package as a user installs it on a clean Debian system:
#   package_in_root.sh <package.deb> <suite> <pty_peer>
# In a clean root of <suite> (scripts/lib/clean-root) that holds only a
# minimal Debian and the tools that drive and read a window (Xvfb, xdotool,
# xclip, xmodmap), with what the package depends on and recommends
# downloaded but not installed, so that no network is needed:
# `apt-get install ./<package>` installs it; the installed /usr/bin/tessal,
# on the test's own port under Xvfb (tests/e2e/run_on_test_port.sh and
# walk_linux.sh), lists COM1, connects, sends and receives, and Alt+F4 ends
# it with exit code 0 and no lock file left; `apt-get purge --autoremove
# tessal` then takes away everything the install brought: the root holds
# the same files as before it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/../.." && pwd)

if [ "${1:-}" = --inside ]; then
    # In the root: <package.deb> <pty_peer>
    deb=$2
    peer=$3
    apt=(apt-get -y -q -o Dpkg::Use-Pty=0)
    # Every file of the system, but for what apt and dpkg keep of their own
    # work, logs, and the run's own mounts (-xdev: the binds are other file
    # systems than the root's layer).
    files() {
        find / -xdev \( -path /var/lib/apt -o -path /var/lib/dpkg -o -path /var/cache/apt \
            -o -path /var/cache/debconf -o -path /var/log -o -path /root \) -prune -o -print | sort
    }
    files >/tmp/before
    "${apt[@]}" install "$deb" >/tmp/install.log 2>&1 ||
        { tail -n 30 /tmp/install.log; echo "FAIL: apt-get install $(basename "$deb")"; exit 1; }
    dpkg-query -W -f '${Status}\n' tessal | grep -qx 'install ok installed' ||
        { echo "FAIL: tessal is not installed"; exit 1; }
    echo "ok: apt-get install ./$(basename "$deb") installed tessal $(dpkg-query -W -f '${Version}' tessal)" \
        "and $(grep -c '^Setting up ' /tmp/install.log) packages in all"
    missing=$(ldd /usr/bin/tessal | grep 'not found' || true)
    [ -z "$missing" ] || { echo "FAIL: the installed program lacks libraries: $missing"; exit 1; }
    mkdir /tmp/home
    HOME=/tmp/home xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
        "$source/tests/e2e/run_on_test_port.sh" "$peer" "$source/tests/e2e/walk_linux.sh" \
        /usr/bin/tessal C.UTF-8 || { echo "FAIL: the installed program on the test's port"; exit 1; }
    "${apt[@]}" purge --autoremove tessal >/tmp/purge.log 2>&1 ||
        { tail -n 30 /tmp/purge.log; echo "FAIL: apt-get purge --autoremove tessal"; exit 1; }
    ! dpkg-query -W -f '${Status}\n' tessal 2>/dev/null | grep -q installed ||
        { echo "FAIL: tessal is still installed"; exit 1; }
    files >/tmp/after
    if ! cmp -s /tmp/before /tmp/after; then
        echo "FAIL: the removal left the system otherwise than before the install:"
        diff /tmp/before /tmp/after | sed -n 's/^> /  left: /p; s/^< /  gone: /p' | head -n 40
        exit 1
    fi
    echo "ok: apt-get purge --autoremove tessal left the system's files as they were"
    exit 0
fi

deb=$(realpath "$1")
suite=$2
peer=$(realpath "$3")
# What the package needs, by name: its dependencies (the first of each
# choice) and recommendations, as the archive then resolves them.
needs=$(dpkg-deb -f "$deb" Depends Recommends | sed 's/^[A-Za-z]*: //' | tr ',' '\n' |
    sed 's/|.*//; s/(.*)//; s/[[:space:]]//g' | sed '/^$/d' | sort -u | paste -sd' ' -)
made=0
image=$("$source/scripts/lib/clean-root" path --fetch "$needs" "$suite" \
    xvfb xauth xdotool xclip x11-utils x11-xserver-utils) || made=$?
[ $made -ne 77 ] || exit 77
[ $made -eq 0 ] || { echo "FAIL: no clean root of $suite"; exit 1; }
echo "the package in a clean root of $suite ($(basename "$image"))"
binds=(--ro-bind "$source" --ro-bind "$(dirname "$deb")" --ro-bind "$(dirname "$peer")")
"$source/scripts/lib/clean-root" run "${binds[@]}" "$image" "$here/$(basename "$0")" --inside "$deb" "$peer"
