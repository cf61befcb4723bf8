#!/usr/bin/env bash
# Builds the Debian package, runs Debian's checker on it, unpacks it into a
# temporary root and checks its files, its dependencies, its documents, its
# desktop entry and metainfo, and that the installed program starts and
# closes, showing the icon of the installed theme; then that two builds of
# the commit in other folders, at other times, make the same package.
#   Usage: package_test.sh <build folder> <source folder>
set -euo pipefail
. "$(dirname "$0")/../scripts/lib/prelude.sh"
build=$1
source=$2

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/tessal_*.deb)

# ICON_SIZES: the sizes the theme gets, from resources/icons/sizes.cmake.
expected=$({
    echo ./usr/bin/tessal
    echo ./usr/share/applications/org.tessal.Tessal.desktop
    echo ./usr/share/doc/tessal/README.md
    echo ./usr/share/doc/tessal/changelog.gz
    echo ./usr/share/doc/tessal/copyright
    for size in ${ICON_SIZES:?the icon sizes}; do
        echo "./usr/share/icons/hicolor/${size}x${size}/apps/org.tessal.Tessal.png"
    done
    echo ./usr/share/icons/hicolor/scalable/apps/org.tessal.Tessal.svg
    echo ./usr/share/man/man1/tessal.1.gz
    echo ./usr/share/metainfo/org.tessal.Tessal.metainfo.xml
} | sort)
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
if [ "$files" != "$expected" ]; then
    echo "FAIL: the package holds other files than expected:"
    diff <(echo "$expected") <(echo "$files") || true
    exit 1
fi

# No error and no warning; informational tags may stay.
# (lintian leaves a temporary file behind, in the test's folder)
TMPDIR=$work lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
    { echo "FAIL: lintian:"; cat "$work/lintian.log"; exit 1; }
if grep -E '^[EW]: ' "$work/lintian.log"; then echo "FAIL: lintian complains"; exit 1; fi

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libwxgtk3.2-1 libwxbase3.2-1 libc6; do
    grep -q "$lib" <<<"$depends" || { echo "FAIL: Depends lacks $lib: $depends"; exit 1; }
done

root=$work/root
dpkg -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/org.tessal.Tessal.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.tessal.Tessal.metainfo.xml" >/dev/null
grep -q '^Exec=tessal$' "$root/usr/share/applications/org.tessal.Tessal.desktop"
# The window's X11 class, which the smoke test reads, is the entry's own ID,
# as its Wayland app_id is (tests/wayland/window_wayland.sh).
grep -q '^StartupWMClass=org.tessal.Tessal$' "$root/usr/share/applications/org.tessal.Tessal.desktop"

# The documents: the changelog's top entry is this package's version, the
# copyright file is machine-readable, the manual page renders, and the
# README that the tooltip and the manual page send a user to is the manual
# itself.
version=$(dpkg-deb -f "$deb" Version)
top=$(zcat "$root/usr/share/doc/tessal/changelog.gz" | head -n 1)
[ "$top" = "tessal ($version) unstable; urgency=medium" ] ||
    { echo "FAIL: changelog starts with: $top"; exit 1; }
head -n 1 "$root/usr/share/doc/tessal/copyright" |
    grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
    { echo "FAIL: the copyright file is not in the machine-readable format"; exit 1; }
page=$(MANWIDTH=80 man -l "$root/usr/share/man/man1/tessal.1.gz" 2>"$work/man.err")
grep -q '^NAME$' <<<"$page" || { echo "FAIL: the manual page has no NAME section"; exit 1; }
grep -q 'tessal - small serial-port terminal' <<<"$page" ||
    { echo "FAIL: the manual page names no program"; exit 1; }
if [ -s "$work/man.err" ]; then echo "FAIL: man complained:"; cat "$work/man.err"; exit 1; fi
cmp -s "$root/usr/share/doc/tessal/README.md" "$source/README.md" ||
    { echo "FAIL: the package's README.md is not the project's"; exit 1; }
groff -man -ww -z "$source/resources/tessal.1" 2>"$work/groff.err"
if [ -s "$work/groff.err" ]; then echo "FAIL: groff warns:"; cat "$work/groff.err"; exit 1; fi

# The icon theme of the unpacked root stands where an installed one would.
XDG_DATA_DIRS="$root/usr/share:/usr/local/share:/usr/share" ICON_SIZE=64 \
    "$source/tests/smoke_test.sh" "$root/usr/bin/tessal"
echo "ok: package $(basename "$deb")"

"$source/tests/reproducible.sh" deb "$build"
echo "ok: two builds of the package are byte-identical"
