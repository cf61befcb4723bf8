#!/usr/bin/env bash
# The package that sbuild built, installed, removed and purged by piuparts
# in a clean root of <suite> (scripts/lib/debian_roots.sh, the one sbuild
# builds in, with its own apt sources): 0 errors, and no file left behind after
# the purge, nor one of another package's changed or taken away.
#   Usage: piuparts_test.sh <source folder> <suite> <built folder>
# <built folder> holds what sbuild built, on <suite> or on an earlier
# release whose package is shipped for <suite> too.
# There is no released version to upgrade from yet, so there is no upgrade
# test. piuparts enters its roots with chroot: only the machine's root can.
set -euo pipefail
source=$(cd "$1" && pwd)
suite=$2
built=$(cd "$3" && pwd)
[ "$(id -u)" -eq 0 ] || { echo "skipped: piuparts enters its roots with chroot, which takes the machine's root"; exit 77; }
. "$source/scripts/lib/prelude.sh"
. "$source/scripts/lib/debian_roots.sh"
tarball=$(suite_tarball "$suite")
deb=$(find "$built" -maxdepth 1 -name 'tessal_*_amd64.deb' | head -n 1)
[ -n "$deb" ] || { echo "FAIL: no package built in $built"; exit 1; }

# piuparts copies a root of its own for each step from this one: sbuild's,
# unpacked here (piuparts takes its tarballs gzipped only), without the
# machine's console among its device nodes, and booting with systemd as a
# Debian system that a user installs on does. Without it the package's
# dependencies bring systemd in, and piuparts cannot take it away again on
# Debian 13, where apt protects it.
mkdir "$work/base"
tar -C "$work/base" --exclude=./dev/console -xf "$tarball"
chroot "$work/base" sh -c 'apt-get -q update && DEBIAN_FRONTEND=noninteractive apt-get -y -q install systemd-sysv' \
    >"$work/base.log" 2>&1 || { tail -n 30 "$work/base.log"; echo "FAIL: systemd in the root of $suite"; exit 1; }
piuparts=(piuparts --existing-chroot="$work/base" --distribution="$suite" --keep-sources-list
          --no-upgrade-test --tmpdir="$work")
fail() {
    # Its errors, each with the files it names on the lines below it.
    awk '/^[0-9ms.]+ ERROR/ { shown = 1; print; next } /^[0-9ms.]+ / { shown = 0 } shown' \
        "$1" | head -n 60
    echo "FAIL: piuparts in $suite: ${*:2}"
    exit 1
}

# What Debian's own packages leave when the package's dependencies alone
# are installed from the archive and purged again, the same way: piuparts does not count that against
# the package, and nothing else.
needs=$(dependency_names "$deb")
# shellcheck disable=SC2086
"${piuparts[@]}" --log-file="$work/control.log" --apt $needs >/dev/null 2>&1 || true
grep -q 'ERROR: FAIL: Package purging left files on system' "$work/control.log" ||
    grep -q 'PASS: All tests.' "$work/control.log" ||
    fail "$work/control.log" "the dependencies alone do not install and go"
ignore=()
while read -r path; do
    ignore+=("--ignore=$path")
done < <(awk '/left files on system:/ { shown = 1; next } /^[0-9ms.]+ / { shown = 0 }
              shown && NF { print $1 }' "$work/control.log")
[ ${#ignore[@]} -eq 0 ] || echo "left by the dependencies alone, not counted: ${ignore[*]#--ignore=}"

status=0
"${piuparts[@]}" --log-file="$work/piuparts.log" "${ignore[@]}" "$deb" >/dev/null 2>&1 || status=$?
log=$work/piuparts.log
[ $status -eq 0 ] || fail "$log" "status $status"
errors=$(grep -cE '^[0-9ms.]+ ERROR:' "$log" || true)
[ "$errors" -eq 0 ] || fail "$log" "$errors errors"
grep -q 'PASS: All tests.' "$log" || fail "$log" "it did not say every test passed"
grep -E 'PASS: ' "$work/piuparts.log" | sed 's/^[0-9ms.]* /  /'
echo "ok: piuparts installed, removed and purged $(basename "$deb") in a clean root of $suite, nothing left or clobbered"
