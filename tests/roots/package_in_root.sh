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
# tessal` then takes away every file of the package and leaves nothing but
# what Debian's own packages leave when the package's dependencies alone
# are installed and purged in a root of the same kind (their users'
# backups, systemd's folders, and on Debian 13 the protected systemd with
# what it recommends, which apt keeps).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/../.." && pwd)

# Every file of the system, but for what apt and dpkg keep of their own
# work, logs, root's home, and the run's own mounts (-xdev: the binds are
# other file systems than the root's layer).
files() {
    find / -xdev \( -path /var/lib/apt -o -path /var/lib/dpkg -o -path /var/cache/apt \
        -o -path /var/cache/debconf -o -path /var/log -o -path /root \) -prune -o -print | sort
}
. "$here/package_steps.sh"

if [ "${1:-}" = --control ]; then
    # In the root: <packages> <out>. What installing the package's
    # dependencies, as dependencies, and purging them again leaves of
    # Debian's own: users' backups, systemd's folders, the conffiles of a
    # package that apt keeps (Debian 13's systemd is protected).
    files >/tmp/before
    # shellcheck disable=SC2086
    "${apt[@]}" install $2 >/tmp/install.log 2>&1 || { tail -n 30 /tmp/install.log; exit 1; }
    # shellcheck disable=SC2086
    apt-mark auto $2 >/dev/null
    "${apt[@]}" autoremove --purge >/tmp/purge.log 2>&1 || { tail -n 30 /tmp/purge.log; exit 1; }
    files | comm -13 /tmp/before - >"$3"
    exit 0
fi

if [ "${1:-}" = --inside ]; then
    # In the root: <package.deb> <pty_peer> <out>
    deb=$2
    peer=$3
    files >/tmp/before
    dpkg-query -W -f '${Package} ${Status}\n' | sort >/tmp/packages-before
    install_package "$deb"
    missing=$(ldd /usr/bin/tessal | grep 'not found' || true)
    [ -z "$missing" ] || { echo "FAIL: the installed program lacks libraries: $missing"; exit 1; }
    dpkg -L tessal >/tmp/tessal-files
    mkdir /tmp/home
    HOME=/tmp/home xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
        "$source/tests/e2e/run_on_test_port.sh" "$peer" "$source/tests/e2e/walk_linux.sh" \
        /usr/bin/tessal C.UTF-8 || { echo "FAIL: the installed program on the test's port"; exit 1; }
    purge_package
    ! dpkg-query -W -f '${Status}\n' tessal 2>/dev/null | grep -q installed ||
        { echo "FAIL: tessal is still installed"; exit 1; }
    while read -r path; do
        [ "$path" = /. ] || [ -d "$path" ] || [ ! -e "$path" ] || { echo "FAIL: left after removal: $path"; exit 1; }
    done </tmp/tessal-files
    files | comm -13 /tmp/before - >"$4"
    named=$(grep -i tessal "$4" || true)
    [ -z "$named" ] || { echo "FAIL: the removal left: $named"; exit 1; }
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
[ $made -ne 77 ] || { echo "skipped: no clean root of $suite could be entered"; exit 77; }
[ $made -eq 0 ] || { echo "FAIL: no clean root of $suite"; exit 1; }
echo "the package in a clean root of $suite ($(basename "$image"))"
. "$here/../../scripts/lib/prelude.sh"
binds=(--ro-bind "$source" --ro-bind "$(dirname "$deb")" --ro-bind "$(dirname "$peer")" --bind "$work")
self=$here/$(basename "$0")
"$source/scripts/lib/clean-root" run "${binds[@]}" "$image" "$self" --inside "$deb" "$peer" "$work/left" ||
    exit 1
# What the removal left must be what Debian's own packages leave when the
# package's dependencies come and go without it, in a root of the same kind.
"$source/scripts/lib/clean-root" run "${binds[@]}" "$image" "$self" --control "$needs" "$work/control" ||
    { echo "FAIL: the dependencies alone do not install and go"; exit 1; }
extra=$(comm -23 "$work/left" "$work/control")
if [ -n "$extra" ]; then
    echo "FAIL: removing the package left what removing its dependencies alone does not:"
    sed 's/^/  /' <<<"$extra" | head -n 40
    exit 1
fi
echo "ok: apt-get purge --autoremove tessal left nothing but what its dependencies leave" \
    "($(wc -l <"$work/control") paths of Debian's own packages)"
