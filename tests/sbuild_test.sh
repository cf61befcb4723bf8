#!/usr/bin/env bash
# The Debian source package built as Debian builds it: from a clean clone of
# the commit, the source package and the binary ones (with the -dbgsym
# package) by sbuild in its unshare mode, in a clean root of <suite> that
# mmdebstrap made (the buildd variant), as a plain user of that root, its
# Build-Depends installed there by apt and the suite run at build time; then
# lintian, in that root, on the .changes: no error and no warning.
#   Usage: sbuild_test.sh <source folder> <suite> [jobs] [out]
# The root is made once and kept (scripts/lib/debian_roots.sh), and sbuild
# runs as scripts/release runs it (run_sbuild).
# With <out>, a folder made anew there holds what the build made (the
# .changes and the files it lists), for the tests of the installed package.
set -euo pipefail
source=$(cd "$1" && pwd)
suite=$2
jobs=${3:-1}
out=${4:-}
[ -z "$out" ] || rm -rf "$out"
. "$source/scripts/lib/prelude.sh"
. "$source/scripts/lib/debian_roots.sh"
need_subids || exit 77
tarball=$(suite_tarball "$suite")

clone_commit "$source" "$work/tessal"
version=$(dpkg-parsechangelog -l "$work/tessal/debian/changelog" -S Version)
status=0
run_sbuild "$tarball" "$work/out" "$work/sbuild.log" --source --no-clean-source --jobs="$jobs" \
    --run-lintian --lintian-opts=--fail-on=error,warning --lintian-opts=--info "$work/tessal" || status=$?
fail() {
    echo "FAIL: $*"
    tail -n 80 "$work/sbuild.log"
    exit 1
}
[ $status -eq 0 ] || fail "sbuild in $suite (status $status)"
grep -qx 'Status: successful' "$work/sbuild.log" || fail "sbuild says no successful build"

# The build's own tests ran, with their totals.
grep -Eq '^[0-9]+% tests passed, 0 tests failed out of [0-9]+' "$work/sbuild.log" ||
    fail "the build ran no tests"
# Source and binary, the debug symbols split out beside the program.
changes=$work/out/tessal_${version}_amd64.changes
[ -e "$changes" ] || fail "no $(basename "$changes")"
for file in "tessal_$version.dsc" "tessal_${version}_amd64.deb" "tessal-dbgsym_${version}_amd64.deb"; do
    grep -q " $file\$" "$changes" || fail "$(basename "$changes") lists no $file"
done
# Debian's checker of that release: no error, no warning.
grep -Eq '^Lintian: (pass|info)$' "$work/sbuild.log" ||
    fail "lintian: $(sed -n '/^| Lintian /,/^+====/p' "$work/sbuild.log")"
echo "skipped cases of the build's suite:"
grep -E '\*\*\*Skipped|Not Run' "$work/sbuild.log" | sed 's/^/  /' || true
grep -E '^[0-9]+% tests passed' "$work/sbuild.log"
if [ -n "$out" ]; then
    mkdir -p "$out"
    cp "$changes" "$out/"
    sed -n '/^Files:/,/^[^ ]/s/^ .* \([^ ]*\)$/\1/p' "$changes" | while read -r file; do
        cp "$work/out/$file" "$out/"
    done
fi
echo "ok: tessal $version built by sbuild in a clean root of $suite, lintian clean"
