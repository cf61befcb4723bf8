#!/usr/bin/env bash
# The picture of the window in the README and the metainfo is what the
# program draws today (on another Debian release than 12, that release's
# own picture): the window at start-up, taken as scripts/release
# takes it, against docs/tessal.png, within the tolerance of
# scripts/lib/picture_compare.py. When it fails, `scripts/release --picture` makes the
# picture again.
# With --scale 2, the window at GDK_SCALE=2 on X11, as GNOME on Xorg and
# many a desktop on a large screen show it: exactly twice the picture at
# scale 1 in each direction, drawn with twice the pixels rather than blown
# up, and as tests/gui/tessal-scale2.png (tessal-scale2-<release>.png on
# another release); with --make as well, it writes that picture instead
# (after a change to the window, on the release whose picture it is).
#   picture_test.sh <tessal binary> <source folder> [--scale 2 [--make]]
set -euo pipefail
. "$(dirname "$0")/../scripts/lib/prelude.sh"
binary=$1
source=$2
scale=1
[ "${3:-}" != --scale ] || scale=$4
make=${5:-}

# compare <want.ppm> <got.ppm>: says how they differ; fails when beyond the
# tolerance.
compare() { python3 "$support/picture_compare.py" "$1" "$2"; }
# size <picture.ppm>: its width and height.
size() { head -c 20 "$1" | tr '\n' ' ' | cut -d ' ' -f 2,3; }

# Each Debian release's toolkit draws the window a little otherwise (Debian
# 13's makes the message field taller): docs/tessal.png is Debian 12's, on
# which releases are made, docs/tessal-<release>.png another's.
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
"$source/scripts/screenshot" "$binary" "$work/now.png"
pngtopnm "$work/now.png" >"$work/got.ppm"

if [ "$scale" = 2 ]; then
    picture=tests/gui/tessal-scale2.png
    [ "$release" = bookworm ] || picture=tests/gui/tessal-scale2-$release.png
    "$source/scripts/screenshot" --scale 2 "$binary" "$work/scale2.png"
    pngtopnm "$work/scale2.png" >"$work/got2.ppm"
    read -r width height < <(size "$work/got.ppm")
    read -r width2 height2 < <(size "$work/got2.ppm")
    if [ "${width2}x$height2" != "$((width * 2))x$((height * 2))" ]; then
        echo "FAIL: at GDK_SCALE=2 the window is ${width2}x$height2 pixels, not twice ${width}x$height"
        exit 1
    fi
    # Text and lines drawn with twice the pixels, not those of scale 1
    # made larger.
    pamscale 2 -nomix "$work/got.ppm" >"$work/blown-up.ppm"
    if compare "$work/blown-up.ppm" "$work/got2.ppm" >/dev/null 2>&1; then
        echo "FAIL: at GDK_SCALE=2 the window is the one at scale 1 blown up"
        exit 1
    fi
    kept_picture "$work/got2.ppm" "$source/$picture" "$make" \
        "picture_test.sh <tessal> <source> --scale 2 --make"
    echo "ok: at GDK_SCALE=2 the window is twice its ${width}x$height pixels, drawn anew, as $picture"
    exit 0
fi

picture=docs/tessal.png
[ "$release" = bookworm ] || picture=docs/tessal-$release.png
[ -e "$source/$picture" ] || { echo "FAIL: no $picture; scripts/release --picture makes it"; exit 1; }
pngtopnm "$source/$picture" >"$work/want.ppm"
# The comparison itself sees a window that is not the picture's.
pnmflip -lr "$work/want.ppm" >"$work/flipped.ppm"
if compare "$work/want.ppm" "$work/flipped.ppm" >/dev/null 2>&1; then
    echo "FAIL: the comparison takes the picture and its mirror image for the same"
    exit 1
fi
if ! compare "$work/want.ppm" "$work/got.ppm"; then
    echo "FAIL: $picture is not what the program draws; scripts/release --picture makes it again"
    exit 1
fi
echo "ok: $picture is the window as the program draws it"
