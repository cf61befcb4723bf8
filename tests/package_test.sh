#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a temporary root and checks its
# files, its dependencies, its desktop entry and metainfo, and that the
# installed program starts and closes, showing the icon of the installed
# theme.   Usage: package_test.sh <build folder> <source folder>
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/tessal_*.deb)

# ICON_SIZES: the sizes the theme gets, from resources/icons/sizes.cmake.
expected=$({
    echo ./usr/bin/tessal
    echo ./usr/share/applications/org.tessal.Tessal.desktop
    for size in ${ICON_SIZES:?the icon sizes}; do
        echo "./usr/share/icons/hicolor/${size}x${size}/apps/org.tessal.Tessal.png"
    done
    echo ./usr/share/icons/hicolor/scalable/apps/org.tessal.Tessal.svg
    echo ./usr/share/metainfo/org.tessal.Tessal.metainfo.xml
} | sort)
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
if [ "$files" != "$expected" ]; then
    echo "FAIL: the package holds other files than expected:"
    diff <(echo "$expected") <(echo "$files") || true
    exit 1
fi

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libwxgtk3.2-1 libwxbase3.2-1 libc6; do
    grep -q "$lib" <<<"$depends" || { echo "FAIL: Depends lacks $lib: $depends"; exit 1; }
done

root=$work/root
dpkg -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/org.tessal.Tessal.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.tessal.Tessal.metainfo.xml" >/dev/null
grep -q '^Exec=tessal$' "$root/usr/share/applications/org.tessal.Tessal.desktop"

# The icon theme of the unpacked root stands where an installed one would.
XDG_DATA_DIRS="$root/usr/share:/usr/local/share:/usr/share" ICON_SIZE=64 \
    "$source/tests/smoke_test.sh" "$root/usr/bin/tessal"
echo "ok: package $(basename "$deb")"
