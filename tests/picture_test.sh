#!/usr/bin/env bash
# The picture of the window in the README and the metainfo is what the
# program draws today (on another Debian release than 12, that release's
# own picture): the window at start-up, taken as scripts/release
# takes it, against docs/tessal.png. They must have the same size and
# differ in at most 0.04 % of the pixels (by more than 32 in a channel), so
# that a glyph's edge that rounds otherwise passes and a changed word or
# control does not. When it fails, `scripts/release --picture` makes the
# picture again.
#   picture_test.sh <tessal binary> <source folder>
set -euo pipefail
binary=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# compare <want.ppm> <got.ppm>: says how they differ; fails when beyond the
# tolerance.
compare() {
    python3 - "$1" "$2" <<'PY'
import sys

def read(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        sys.exit(f"{path}: not an 8-bit PPM")
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos + 1:pos + 1 + width * height * 3]

(w1, h1, a), (w2, h2, b) = read(sys.argv[1]), read(sys.argv[2])
if (w1, h1) != (w2, h2):
    sys.exit(f"the window is {w2}x{h2}, the picture {w1}x{h1}")
differing = [i // 3 for i in range(0, len(a), 3)
             if max(abs(a[i + c] - b[i + c]) for c in range(3)) > 32]
allowed = w1 * h1 // 2500
print(f"{len(differing)} of {w1 * h1} pixels differ (at most {allowed} may)")
if len(differing) > allowed:
    xs = [p % w1 for p in differing]
    ys = [p // w1 for p in differing]
    sys.exit(f"they differ within x {min(xs)}-{max(xs)}, y {min(ys)}-{max(ys)}")
PY
}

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
