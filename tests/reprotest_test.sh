#!/usr/bin/env bash
# The Debian package is reproducible as Debian checks it: reprotest builds
# the binary packages (the program and its -dbgsym) of a clean clone of the
# commit twice on this machine (its virtual server `null`), the second
# build under every variation it can apply here, and compares them with
# diffoscope; it fails, with diffoscope's account, unless they are the same
# bytes. The build is dpkg-buildpackage with the package's Build-Depends of
# this machine (scripts/deps reprotest) and DEB_BUILD_OPTIONS=nocheck: the
# suite that runs at build time is the package pass's to run, and changes
# no file that is shipped.
#   Usage: reprotest_test.sh <source folder> [jobs]
set -euo pipefail
source=$(cd "$1" && pwd)
jobs=${2:-1}
. "$source/tests/support/prelude.sh"

for tool in reprotest diffoscope faketime disorderfs setarch taskset dpkg-buildpackage; do
    command -v "$tool" >/dev/null || { echo "FAIL: no $tool (scripts/deps reprotest installs it)"; exit 1; }
done

commit=$(git -C "$source" rev-parse HEAD)
git clone -q --no-local "$source" "$work/tessal"
git -C "$work/tessal" checkout -q --detach "$commit"
[ -z "$(git -C "$source" status --porcelain)" ] ||
    echo "note: the package is the commit's, without the changes not committed"
version=$(dpkg-parsechangelog -l "$work/tessal/debian/changelog" -S Version)
(cd "$work/tessal" && dpkg-checkbuilddeps -Pnocheck) ||
    { echo "FAIL: the package's Build-Depends are not all installed (scripts/deps reprotest)"; exit 1; }

# Every variation, less those that cannot be applied here, each named with
# the reason. The time moves with faketime, the order of a folder's entries
# with disorderfs, the kernel's name with setarch, the CPUs with taskset,
# the host and domain names in a namespace of their own.
off=()
why=()
# Another user and group: reprotest runs the second build through sudo as
# users that must exist, and this test makes no users on the machine. The
# sbuild pass builds as a plain user of its root, other than the caller.
off+=(user_group)
why+=("user_group: needs users of the machine made for it, and this test makes none")
# disorderfs is a FUSE file system: the user must be able to open /dev/fuse.
if ! { [ -r /dev/fuse ] && [ -w /dev/fuse ]; }; then
    off+=(fileordering)
    why+=("fileordering: $(id -un) may not open /dev/fuse, on which disorderfs runs")
fi
# Without the machine's root, new host and domain names need a namespace of
# the user's own.
if [ "$(id -u)" -ne 0 ] && ! unshare --user --map-root-user --uts true 2>/dev/null; then
    off+=(domain_host)
    why+=("domain_host: $(id -un) may not make a namespace of its own for the names")
fi
vary=()
for variation in "${off[@]}"; do
    vary+=("--vary=-$variation")
done
echo "variations off:"
if [ ${#why[@]} -eq 0 ]; then echo "  none"; else printf '  %s\n' "${why[@]}"; fi

# The first build runs on as many CPUs as it has jobs; the second on a
# number of CPUs that reprotest picks, and with one job (or two where the
# first has one), so that the order in which the objects are made varies
# too.
other_jobs=1
[ "$jobs" -gt 1 ] || other_jobs=2
# reprotest's own copies of the tree, its build folders and the mounts of
# disorderfs go in the test's folder; neither build reaches the user's home.
mkdir "$work/tmp" "$work/home"
status=0
(
    cd "$work/tessal"
    export TMPDIR=$work/tmp HOME=$work/home DEB_BUILD_OPTIONS="nocheck parallel=$jobs"
    reprotest --verbosity=1 --min-cpus="$jobs" --store-dir="$work/out" \
        "--vary=environment.variables+=DEB_BUILD_OPTIONS=nocheck parallel=$other_jobs" "${vary[@]}" \
        . '../*.deb' -- null
) >"$work/reprotest.log" 2>&1 || status=$?

# Every variation that reprotest applied to the second build, as it names
# them.
echo "the second build:"
sed -n '/^INFO:reprotest:build "experiment-1"/,$s/^INFO:reprotest.build:\([A-Z_]* variation\)/  \1/p' "$work/reprotest.log"
if [ $status -ne 0 ] || ! grep -qx 'Reproduction successful' "$work/reprotest.log"; then
    echo "FAIL: reprotest: the two builds differ, or did not both build (status $status)"
    # What diffoscope said, else the end of the build.
    if grep -q '^--- ' "$work/reprotest.log"; then
        sed -n '/^--- /,$p' "$work/reprotest.log" | head -n 120
    else
        tail -n 80 "$work/reprotest.log"
    fi
    exit 1
fi
for file in "tessal_${version}_amd64.deb" "tessal-dbgsym_${version}_amd64.deb"; do
    for build in control experiment-1; do
        [ -s "$work/out/$build/$file" ] || { echo "FAIL: the $build build made no $file"; exit 1; }
    done
done
grep -E '^[0-9a-f]{64}  ' "$work/reprotest.log" | sed 's/^/  /'
echo "ok: tessal $version built twice by reprotest, the same bytes"
