"""Whether two pictures of the window are the same, within the tolerance of
the picture tests: the same size, and at most 0.04 % of the pixels differing
by more than 32 in a channel, so that a glyph's edge that rounds otherwise
passes and a changed word or control does not.
  picture_compare.py <want.ppm> <got.ppm>
Both binary PPMs of 8 bits a channel (pngtopnm's); says how they differ,
and fails when beyond the tolerance."""
import re
import sys


def read(path):
    data = open(path, "rb").read()
    # The header: magic, width, height and maximum, with comments between.
    header = re.match(rb"P6(?:\s+(?:#[^\n]*\n\s*)*(\d+)){3}\s", data)
    fields = re.findall(rb"\d+", re.sub(rb"#[^\n]*\n", b"", data[2:header.end()])) if header else []
    if len(fields) != 3 or fields[2] != b"255":
        sys.exit(f"{path}: not an 8-bit PPM")
    width, height = int(fields[0]), int(fields[1])
    return width, height, data[header.end():header.end() + width * height * 3]


(w1, h1, want), (w2, h2, got) = read(sys.argv[1]), read(sys.argv[2])
if (w1, h1) != (w2, h2):
    sys.exit(f"the window is {w2}x{h2}, the picture {w1}x{h1}")
differing = [i // 3 for i in range(0, len(want), 3)
             if max(abs(want[i + c] - got[i + c]) for c in range(3)) > 32]
allowed = w1 * h1 // 2500
print(f"{len(differing)} of {w1 * h1} pixels differ (at most {allowed} may)")
if len(differing) > allowed:
    xs = [p % w1 for p in differing]
    ys = [p // w1 for p in differing]
    sys.exit(f"they differ within x {min(xs)}-{max(xs)}, y {min(ys)}-{max(ys)}")
