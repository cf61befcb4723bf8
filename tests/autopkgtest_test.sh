#!/usr/bin/env bash
# The package's own tests (debian/tests) run by autopkgtest against the
# package that sbuild built, installed by apt in a clean root of <suite>
# (scripts/lib/debian_roots.sh, the one sbuild builds in), which
# autopkgtest-virt-unshare unpacks afresh and enters as root of a user
# namespace: every test there must pass, none may skip.
#   Usage: autopkgtest_test.sh <source folder> <suite> <built folder> [tests from]
# <built folder> holds the .changes of the build and its files
# (sbuild_test.sh ... <out>), made on <suite> or on an earlier release
# whose package is shipped for <suite> too; the tests are the source
# package's, or those of the source tree <tests from> when given (to try
# debian/tests before a commit).
set -euo pipefail
source=$(cd "$1" && pwd)
suite=$2
built=$(cd "$3" && pwd)
from=${4:-}
. "$source/scripts/lib/prelude.sh"
. "$source/scripts/lib/debian_roots.sh"
need_subids || exit 77
tarball=$(suite_tarball "$suite")

changes=$(find "$built" -maxdepth 1 -name 'tessal_*_amd64.changes' | head -n 1)
[ -n "$changes" ] || { echo "FAIL: no package built in $built"; exit 1; }
if [ -n "$from" ]; then
    what=("$(find "$built" -maxdepth 1 -name 'tessal_*_amd64.deb')" "$(cd "$from" && pwd)/")
else
    what=("$changes")
fi
# sbuild's root keeps no package lists: the testbed reads the archive's
# before it installs the tests' needs.
status=0
with_subids autopkgtest --output-dir "$work/out" --summary-file "$work/summary" \
    --setup-commands="apt-get -q update" \
    "${what[@]}" -- unshare --release "$suite" --arch amd64 --tarball "$tarball" \
    >"$work/log" 2>&1 || status=$?
summary=$(cat "$work/summary" 2>/dev/null || true)
case $status in
0)
    # What the tests said they proved, and autopkgtest's verdicts.
    grep -E '^(ok|skipped): ' "$work/log" | sed 's/^/  /' || true
    echo "$summary" | sed 's/^/  /'
    echo "ok: autopkgtest in a clean root of $suite: every test of debian/tests passed"
    ;;
2)
    tail -n 40 "$work/log"
    echo "FAIL: autopkgtest skipped tests in $suite: $summary"
    exit 1
    ;;
*)
    tail -n 80 "$work/log"
    echo "FAIL: autopkgtest in $suite (status $status): $summary"
    exit 1
    ;;
esac
