#!/usr/bin/env bash
# The picture of the window in the README and the metainfo is what the
# program draws today (on another Debian release than 12, that release's
# own picture): the window at start-up, taken as scripts/release
# takes it, against docs/tessal.png, within the tolerance of
# tests/support/picture_compare.py. When it fails, `scripts/release --picture` makes the
# picture again.
#   picture_test.sh <tessal binary> <source folder>
set -euo pipefail
. "$(dirname "$0")/support/prelude.sh"
binary=$1
source=$2

# compare <want.ppm> <got.ppm>: says how they differ; fails when beyond the
# tolerance.
compare() { python3 "$support/picture_compare.py" "$1" "$2"; }

# Each Debian release's toolkit draws the window a little otherwise (Debian
# 13's makes the message field taller): docs/tessal.png is Debian 12's, on
# which releases are made, docs/tessal-<release>.png another's.
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
picture=docs/tessal.png
[ "$release" = bookworm ] || picture=docs/tessal-$release.png
[ -e "$source/$picture" ] || { echo "FAIL: no $picture; scripts/release --picture makes it"; exit 1; }
pngtopnm "$source/$picture" >"$work/want.ppm"
"$source/scripts/screenshot" "$binary" "$work/now.png"
pngtopnm "$work/now.png" >"$work/got.ppm"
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
