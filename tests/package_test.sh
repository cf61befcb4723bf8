#!/usr/bin/env bash
# A Debian package of the release, as shipped: Debian's checker on it, its
# files and their modes and owners, the members of the archive itself, its
# dependencies, its documents, its desktop entry and metainfo; then, for a
# package of this machine's architecture, that the program unpacked from it
# starts and closes, showing the icon of the theme it installs (an ARM
# package's program is started by tests/pi_install_test.sh, installed).
#   Usage: package_test.sh <package.deb> <source folder>
set -euo pipefail
. "$(dirname "$0")/../scripts/lib/prelude.sh"
deb=$(realpath "$1")
source=$(cd "$2" && pwd)
name=$(basename "$deb")
fail() {
    echo "FAIL: $name: $*"
    exit 1
}

# ICON_SIZES: the sizes the theme gets, from resources/icons/sizes.cmake.
sizes=${ICON_SIZES:-$(sed -n 's/^set(TESSAL_ICON_SIZES \(.*\))$/\1/p' "$source/resources/icons/sizes.cmake")}
[ -n "$sizes" ] || fail "no icon sizes in resources/icons/sizes.cmake"
expected=$({
    echo ./usr/bin/tessal
    echo ./usr/share/applications/org.tessal.Tessal.desktop
    echo ./usr/share/doc/tessal/README.md
    echo ./usr/share/doc/tessal/changelog.gz
    echo ./usr/share/doc/tessal/copyright
    for size in $sizes; do
        echo "./usr/share/icons/hicolor/${size}x${size}/apps/org.tessal.Tessal.png"
    done
    echo ./usr/share/icons/hicolor/scalable/apps/org.tessal.Tessal.svg
    echo ./usr/share/man/man1/tessal.1.gz
    echo ./usr/share/metainfo/org.tessal.Tessal.metainfo.xml
} | sort)
# A build for one release alone has its binary-only changelog entry beside
# the source's, as Debian's binary uploads do.
arch=$(dpkg-deb -f "$deb" Architecture)
version=$(dpkg-deb -f "$deb" Version)
source_version=$(dpkg-deb -f "$deb" Source | sed -n 's/^tessal (\(.*\))$/\1/p')
if [ -n "$source_version" ]; then
    expected=$(printf '%s\n%s\n' "$expected" "./usr/share/doc/tessal/changelog.$arch.gz" | sort)
else
    source_version=$version
fi
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
[ "$files" = "$expected" ] ||
    fail "the package holds other files than expected: $(diff <(echo "$expected") <(echo "$files") || true)"

# Every member root's, the program 0755, every other file 0644, every
# folder 0755, whatever the builder's umask; the archive's own members as
# dpkg-deb writes them.
odd=$(dpkg-deb -c "$deb" | awk '
    $2 != "root/root" { print; next }
    $1 ~ /^d/ { if ($1 != "drwxr-xr-x") print; next }
    $6 == "./usr/bin/tessal" { if ($1 != "-rwxr-xr-x") print; next }
    $1 != "-rw-r--r--" { print }')
[ -z "$odd" ] || fail "members of another mode or owner: $odd"
odd=$(ar tv "$deb" | awk '$1 != "rw-r--r--" || $2 != "0/0" { print }')
[ -z "$odd" ] || fail "archive members of another mode or owner: $odd"

# No error and no warning; informational tags may stay.
# (lintian leaves a temporary file behind, in the test's folder)
TMPDIR=$work lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
    fail "lintian: $(cat "$work/lintian.log")"
if grep -E '^[EW]: ' "$work/lintian.log"; then fail "lintian complains"; fi

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libwxgtk3.2-1 libwxbase3.2-1 libc6; do
    grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

root=$work/root
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/org.tessal.Tessal.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.tessal.Tessal.metainfo.xml" >/dev/null
grep -q '^Exec=tessal$' "$root/usr/share/applications/org.tessal.Tessal.desktop"
# The window's X11 class, which the smoke test reads, is the entry's own ID,
# as its Wayland app_id is (tests/wayland/window_wayland.sh).
grep -q '^StartupWMClass=org.tessal.Tessal$' "$root/usr/share/applications/org.tessal.Tessal.desktop"

# The documents: the changelog's top entry is this source's version (and a
# binary-only entry this package's), the copyright file is
# machine-readable, the manual page renders, and the README that the
# tooltip and the manual page send a user to is the manual itself.
top=$(zcat "$root/usr/share/doc/tessal/changelog.gz" | head -n 1)
[ "$top" = "tessal ($source_version) unstable; urgency=medium" ] || fail "changelog starts with: $top"
if [ "$source_version" != "$version" ]; then
    top=$(zcat "$root/usr/share/doc/tessal/changelog.$arch.gz" | head -n 1)
    [[ $top == "tessal ($version) "*"binary-only=yes" ]] || fail "changelog.$arch starts with: $top"
fi
head -n 1 "$root/usr/share/doc/tessal/copyright" |
    grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
    fail "the copyright file is not in the machine-readable format"
page=$(MANWIDTH=80 man -l "$root/usr/share/man/man1/tessal.1.gz" 2>"$work/man.err")
grep -q '^NAME$' <<<"$page" || fail "the manual page has no NAME section"
grep -q 'tessal - small serial-port terminal' <<<"$page" || fail "the manual page names no program"
[ ! -s "$work/man.err" ] || fail "man complained: $(cat "$work/man.err")"
cmp -s "$root/usr/share/doc/tessal/README.md" "$source/README.md" || fail "the package's README.md is not the project's"
groff -man -ww -z "$source/resources/tessal.1" 2>"$work/groff.err"
[ ! -s "$work/groff.err" ] || fail "groff warns: $(cat "$work/groff.err")"

if [ "$arch" != "$(dpkg --print-architecture)" ]; then
    echo "ok: package $name (its program runs in the Pi install test, not here: $arch)"
    exit 0
fi
# The icon theme of the unpacked root stands where an installed one would.
XDG_DATA_DIRS="$root/usr/share:/usr/local/share:/usr/share" ICON_SIZE=64 \
    "$source/tests/smoke_test.sh" "$root/usr/bin/tessal"
echo "ok: package $name"
