#!/usr/bin/env bash
# The release as a user gets it: scripts/release, run in a clean clone of
# the commit, makes dist/<version>/ with the files the README names;
# `sha256sum -c SHA256SUMS` passes there; every package passes the package
# test (tests/package_test.sh: Debian's checker, its files, modes,
# dependencies and documents, and the PC's program started from it) and
# its -dbgsym Debian's checker; the package installs (every library it
# needs found) and is removed again without a trace, and so do the
# Raspberry Pi's in clean roots of the Debian releases they are for
# (tests/pi_install_test.sh); the installer and the zip are the very files
# that the Wine pass tested; a second run, in a clone at another path with
# another umask and time zone, makes the same bytes of every file; and a
# tree with a change that is not committed is refused.
#   release_test.sh <the Wine pass's Windows build folder> [<folder>]
# With <folder>, the first run's release is kept there, as <folder>/<version>
# (scripts/test keeps it in build/release).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source=$(dirname "$here")
# scripts/release builds its packages with sbuild in its unshare mode.
. "$source/scripts/lib/debian_roots.sh"
need_subids || exit 77
. "$source/scripts/lib/prelude.sh"
windows=$(cd "$1" && pwd)
installed=false
apt=(apt-get -y -qq -o DPkg::Lock::Timeout=300 --no-install-recommends)
at_exit 'if $installed; then "${apt[@]}" purge tessal >/dev/null 2>&1 || true; fi'
status=0
fail() {
    echo "FAIL: $*"
    status=1
}

commit=$(git -C "$source" rev-parse HEAD)
version=$(. "$source/scripts/lib/build_steps.sh" && project_version "$source/CMakeLists.txt")
. "$source/scripts/lib/pi_builds.sh"
mapfile -t pi_debs < <(pi_packages "$version")
debs=("tessal_${version}_amd64.deb" "${pi_debs[@]}")
dbgsyms=("${debs[@]/#tessal_/tessal-dbgsym_}")
names=("${debs[@]}" "${dbgsyms[@]}" "Tessal-$version-setup.exe" "Tessal-$version-win32.zip"
       tessal.png RELEASE.txt SHA256SUMS)

# release <clone> [umask] [TZ]: scripts/release in a fresh clone of the commit.
release() {
    git clone -q --no-local "$source" "$1"
    git -C "$1" checkout -q --detach "$commit"
    (
        umask "${2:-022}"
        export TZ=${3:-UTC}
        cd "$1" && scripts/release
    ) || { echo "FAIL: scripts/release in $1"; exit 1; }
}

one=$work/a/tessal
release "$one"
dist=$one/dist/$version
listed=$(cd "$dist" && ls -A | sort)
[ "$listed" = "$(printf '%s\n' "${names[@]}" | sort)" ] ||
    fail "dist/$version holds:" $listed
(cd "$dist" && sha256sum --check --strict --quiet SHA256SUMS) || fail "sha256sum -c SHA256SUMS"
grep -qx "commit: $commit" "$dist/RELEASE.txt" || fail "RELEASE.txt names another commit"
grep -qx "tessal ($version) unstable; urgency=medium" "$dist/RELEASE.txt" ||
    fail "RELEASE.txt has not the changelog's entry of $version"

deb=$dist/${debs[0]}
# Every package of the release, the Pi's too, as shipped; the PC's program
# started from it on an X server of its own.
for package in "${debs[@]}"; do
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$here/package_test.sh" "$dist/$package" "$source" ||
        fail "the package test of $package"
done
# (lintian leaves a temporary file behind, in the test's folder)
for package in "${dbgsyms[@]}"; do
    TMPDIR=$work lintian --fail-on error,warning "$dist/$package" >"$work/lintian.log" 2>&1 ||
        fail "lintian $package: $(cat "$work/lintian.log")"
    if grep -E '^[EW]: ' "$work/lintian.log"; then fail "lintian complains of $package"; fi
done
grep -q "^Depends: .*libwxgtk3.2-1t64" <(dpkg-deb -f "$dist/${pi_debs[2]}") ||
    fail "${pi_debs[2]} is not built against Debian 13's toolkit"

# The Pi's packages installed in clean roots of each release the README
# names them for: the arm64 one in Debian 12 and 13, each armhf one in its
# own, and Debian 12's armhf refused by Debian 13, which is why there are two.
pi_install() {
    local result=0
    "$here/pi_install_test.sh" "$@" || result=$?
    case $result in
    0) ;;
    77) echo "skipped: the Pi's packages in clean roots (making and entering one takes the machine's root)" ;;
    *) fail "pi_install_test.sh $*" ;;
    esac
}
pi_install "$dist/${pi_debs[0]}" bookworm
pi_install "$dist/${pi_debs[0]}" trixie
pi_install "$dist/${pi_debs[1]}" bookworm
pi_install "$dist/${pi_debs[2]}" trixie
pi_install --refused "$dist/${pi_debs[1]}" trixie

# Installed as a user installs it, and removed again; a machine that has
# the program installed, or lacks a library it needs, is left as it is.
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: installing the package (it takes root)"
elif dpkg-query -W -f '${Status}' tessal 2>/dev/null | grep -q 'ok installed'; then
    echo "skipped: installing the package (tessal is installed on this machine already)"
elif others=$("${apt[@]}" -s install "$deb" | sed -n 's/^Inst \([^ ]*\).*/\1/p' | grep -vx tessal); then
    echo "skipped: installing the package (it would also install" $others")"
else
    installed=true
    "${apt[@]}" install "$deb" >"$work/install.log" 2>&1 || fail "install: $(cat "$work/install.log")"
    dpkg-query -W -f '${Status}' tessal | grep -qx 'install ok installed' || fail "tessal is not installed"
    dpkg -L tessal | while read -r path; do [ -d "$path" ] || echo "$path"; done >"$work/files"
    grep -qx /usr/bin/tessal "$work/files" || fail "the package installed no /usr/bin/tessal"
    while read -r path; do [ -e "$path" ] || fail "installed, yet missing: $path"; done <"$work/files"
    missing=$(ldd /usr/bin/tessal | grep 'not found' || true)
    [ -z "$missing" ] || fail "the installed program lacks libraries: $missing"
    "${apt[@]}" purge tessal >"$work/purge.log" 2>&1 || fail "purge: $(cat "$work/purge.log")"
    installed=false
    while read -r path; do [ ! -e "$path" ] || fail "left after removal: $path"; done <"$work/files"
    echo "ok: the package installs $(wc -l <"$work/files") files and its removal takes them all"
fi

# The Windows files are the Wine pass's, which is built from the working
# tree: the same commit only when nothing is changed.
if [ -n "$(git -C "$source" status --porcelain)" ]; then
    echo "skipped: the Windows files against the Wine pass's (the tree has changes not committed)"
else
    cmp "$dist/Tessal-$version-setup.exe" "$windows/Tessal-$version-setup.exe" ||
        fail "the release's installer is not the one the Wine pass tested"
    zips=("$windows"/*.zip)
    [ ${#zips[@]} -eq 1 ] || fail "the Windows build has ${#zips[@]} zips"
    cmp "$dist/Tessal-$version-win32.zip" "${zips[0]}" ||
        fail "the release's zip is not the one the Wine pass tested"
fi

if [ -n "${2:-}" ]; then
    rm -rf "$2"
    mkdir -p "$2"
    cp -a "$dist" "$2/"
fi

two=$work/second-run-in-a-longer-path/tessal
release "$two" 077 Pacific/Kiritimati
for name in "${names[@]}"; do
    cmp "$dist/$name" "$two/dist/$version/$name" || fail "$name differs between two runs"
done
# A change that is not committed would not be in the release: refused, and
# the release already made stays as it was.
echo "a change" >>"$two/README.md"
if (cd "$two" && scripts/release) >"$work/dirty.log" 2>&1; then
    fail "scripts/release ran on a tree with a change"
fi
grep -q "refusing to run: the tree has changes" "$work/dirty.log" || fail "refused otherwise: $(cat "$work/dirty.log")"
cmp -s "$dist/SHA256SUMS" "$two/dist/$version/SHA256SUMS" || fail "a refused run changed dist/$version"
[ $status -ne 0 ] || echo "ok: the release of $commit, the same twice"
exit $status
