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
. "$source/scripts/lib/prelude.sh"

for tool in reprotest diffoscope faketime disorderfs setarch taskset dpkg-buildpackage; do
    command -v "$tool" >/dev/null || { echo "FAIL: no $tool (scripts/deps reprotest installs it)"; exit 1; }
done

clone_commit "$source" "$work/tessal"
version=$(dpkg-parsechangelog -l "$work/tessal/debian/changelog" -S Version)
(cd "$work/tessal" && dpkg-checkbuilddeps -Pnocheck) ||
    { echo "FAIL: the package's Build-Depends are not all installed (scripts/deps reprotest)"; exit 1; }

# Every variation, less those that cannot be applied here, each named with
# the reason. The time moves with faketime, the order of a folder's entries
# with disorderfs, the kernel's name with setarch, the CPUs with taskset,
# the host and domain names in a namespace of their own.
off=()
why=()
vary=()
# Another user and group: reprotest runs the second build through sudo as
# a user who must exist. The machine's root adds one, in a mount namespace
# of this test alone that sees copies of the user and group files with it
# added, leaving the machine's as they are; a plain user cannot.
within=()
if [ "$(id -u)" -eq 0 ]; then
    builder=tessal-reprotest
    id=64990
    while getent passwd "$id" >/dev/null || getent group "$id" >/dev/null; do id=$((id + 1)); done
    { cat /etc/passwd; echo "$builder:x:$id:$id::/nonexistent:/usr/sbin/nologin"; } >"$work/passwd"
    { cat /etc/group; echo "$builder:x:$id:"; } >"$work/group"
    chmod 644 "$work/passwd" "$work/group"
    # disorderfs runs as that user too, and so opens /dev/fuse as one; the
    # namespace gives it a node open to every user, as Debian's own is,
    # whatever the machine's mode.
    mkdir "$work/dev"
    within=(unshare --mount --propagation private sh -ec '
            mount --bind "$1/passwd" /etc/passwd
            mount --bind "$1/group" /etc/group
            mount -t tmpfs -o mode=755 tmpfs "$1/dev"
            mknod -m 666 "$1/dev/fuse" c 10 229
            mount --bind "$1/dev/fuse" /dev/fuse
            shift
            exec "$@"' _ "$work")
    # The new host name is then set through sudo too, before the build
    # becomes that user.
    vary+=("--vary=user_group.available+=$builder:$builder" --vary=domain_host.use_sudo=1)
    # reprotest names the host to sudo (-h localhost), so as not to look up
    # the name it has just changed; sudo 1.9.13 takes -h only for listing
    # rights and refuses the command. The host is this one in any case.
    mkdir "$work/bin"
    printf '%s\n' '#!/bin/sh' \
        'if [ "$1" = -h ] && [ "$2" = localhost ]; then shift 2; fi' \
        'exec /usr/bin/sudo "$@"' >"$work/bin/sudo"
    chmod 755 "$work/bin/sudo"
    PATH=$work/bin:$PATH
    # That user reaches the build's folders through the test's own.
    chmod 711 "$work"
else
    off+=(user_group)
    why+=("user_group: another user to build as is added only by the machine's root")
fi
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
for variation in "${off[@]}"; do
    vary+=("--vary=-$variation")
done
echo "variations off:"
if [ ${#why[@]} -eq 0 ]; then echo "  none"; else printf '  %s\n' "${why[@]}"; fi

# The packages are what is compared. The two builds write into one folder,
# where the second build's user may not replace the .buildinfo and
# .changes that the first left (they record the build's environment, and
# are not compared): they go before each build.
build_pre="rm -f $work/tmp/reprotest.*/*.buildinfo $work/tmp/reprotest.*/*.changes"
# The first build runs on as many CPUs as it has jobs; the second on a
# number of CPUs that reprotest picks, and with one job (or two where the
# first has one), so that the order in which the objects are made varies
# too.
other_jobs=1
[ "$jobs" -gt 1 ] || other_jobs=2
# reprotest's own copies of the tree, its build folders and the mounts of
# disorderfs go in the test's folder; neither build reaches the user's home.
mkdir "$work/tmp" "$work/home"
# The builder writes its temporary files there as well, as in /tmp.
[ ${#within[@]} -eq 0 ] || chmod 1777 "$work/tmp"
status=0
(
    cd "$work/tessal"
    export TMPDIR=$work/tmp HOME=$work/home DEB_BUILD_OPTIONS="nocheck parallel=$jobs"
    "${within[@]}" reprotest --verbosity=1 --min-cpus="$jobs" --store-dir="$work/out" \
        "--vary=environment.variables+=DEB_BUILD_OPTIONS=nocheck parallel=$other_jobs" "${vary[@]}" \
        --testbed-build-pre="$build_pre" . '../*.deb' -- null
) >"$work/reprotest.log" 2>&1 || status=$?

# Every variation that reprotest applied to the second build, as it names
# them.
echo "the second build:"
[ ${#within[@]} -eq 0 ] || echo "  USER_GROUP variation: built as $builder:$builder ($id:$id)"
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
