# shellcheck shell=bash
# Sourced by what builds or installs the Debian package in clean roots with
# Debian's own tools (scripts/release, and the tests of sbuild, autopkgtest
# and piuparts), so that all of them stand on the same roots, made the same
# way:
#   suite_tarball <suite>
#       prints the path of a clean root of <suite> for amd64, a tarball
#       that mmdebstrap made (the buildd variant, sbuild's) from the
#       machine's own mirrors (bookworm, trixie, forky); made once and kept
#       in ${XDG_CACHE_HOME:-~/.cache}/tessal as sbuild-<suite>-amd64-KEY.tar,
#       KEY a hash of the recipe (the suite, mmdebstrap's options, the
#       mirrors and the code that makes it); each use marks it as used, and
#       `clean-root prune` removes one that no run used for a week
#   cross_tarball <suite> <arch>
#       the same with the architecture <arch> beside amd64 and what a cross
#       build of the package for it takes already installed: the cross
#       compilers, the toolkit of <arch>, and that release's own apt solver
#       (sbuild would otherwise copy the machine's into it, which cannot run
#       against another release's apt); kept as
#       sbuild-<suite>-amd64+<arch>-KEY.tar.
#       What the package needs beyond it, sbuild installs as always.
#   run_sbuild <tarball> <build folder> <log> [sbuild option ...] <source>
#       sbuild in its unshare mode on the tarball's root, as that root's
#       plain user sbuild, for the changelog's distribution, the package
#       of the architectures the root builds for and none of arch all,
#       without piuparts or autopkgtest; what it made goes to <build
#       folder>, all it said to <log>; the status is sbuild's
#   with_subids <command> [argument ...]
#       runs the command where the caller has a range of subordinate ids
#       (the unshare modes map a root's users onto it): the machine's root
#       is given one in a mount namespace of the command alone, leaving the
#       machine's /etc/subuid and /etc/subgid as they are
#   need_subids
#       says "skipped: <reason>" and returns 77 for a plain user without
#       such a range, before anything is made for nothing
#   dependency_names <package.deb>
#       the packages it depends on, one name a line, each first
#       alternative's, versions aside: what apt in a root chooses among

# shellcheck source=scripts/lib/apt_sources.sh
. "$(dirname "${BASH_SOURCE[0]}")/apt_sources.sh"

# sbuild_tarball <name> <suite> [mmdebstrap option ...]: the tarball
# sbuild-<name>-KEY.tar of the cache, made once from the machine's own
# mirrors (the release, its updates and security).
sbuild_tarball() {
    local name=$1 suite=$2 release from uri _ sources=() key tarball
    shift 2
    release=$(. /etc/os-release && echo "$VERSION_CODENAME")
    while read -r uri from _; do
        [ "$(release_of_suite "$from")" = "$release" ] || continue
        sources+=("deb $uri $suite${from#"$release"} main")
    done < <(machine_sources)
    [ ${#sources[@]} -gt 0 ] || { echo "FAIL: no Debian archive of $release in the machine's apt sources" >&2; return 1; }
    # Testing's index is valid for a week from its date, which a mirror
    # not kept up to the day is past; the setting stays in the root's apt
    # (mmdebstrap writes it there), so sbuild's and autopkgtest's own
    # updates in it take those lists too.
    [ "$suite" != forky ] || set -- "$@" --aptopt='Acquire::Check-Valid-Until "false"'
    # All that shapes the root is in its name, so a tarball that is there
    # was made by this very recipe, and a changed one makes a new tarball.
    key=$({ printf '%s\n' "$suite" "$@" "${sources[@]}"; declare -f sbuild_tarball; } | sha256sum | cut -c1-12)
    tarball=${XDG_CACHE_HOME:-$HOME/.cache}/tessal/sbuild-$name-$key.tar
    if [ -e "$tarball" ]; then
        # Used now: clean-root prune removes only what no run used for a week.
        touch "$tarball"
    else
        mkdir -p "$(dirname "$tarball")"
        echo "making a clean root of $suite (once): $tarball" >&2
        # Made beside its place and put there with one rename, so that a
        # tarball that is there is whole.
        mmdebstrap --variant=buildd --format=tar --quiet "$@" "$suite" "$tarball.$$.new" "${sources[@]}" >&2 ||
            { rm -f "$tarball.$$.new"; echo "FAIL: mmdebstrap $suite" >&2; return 1; }
        mv "$tarball.$$.new" "$tarball"
    fi
    echo "$tarball"
}

suite_tarball() {
    sbuild_tarball "$1-amd64" "$1"
}

cross_tarball() {
    local suite=$1 arch=$2
    sbuild_tarball "$suite-amd64+$arch" "$suite" --architectures="amd64,$arch" \
        --include="apt-utils,debhelper,cmake,crossbuild-essential-$arch,pkgconf:$arch,libwxgtk3.2-dev:$arch,libgtk-3-dev:$arch"
}

run_sbuild() {
    local tarball=$1 out=$2 log=$3 conf status=0 distribution
    shift 3
    # The .changes names the changelog's distribution, as an upload would;
    # the root alone says which release it is built on.
    distribution=$(dpkg-parsechangelog -l "$(dirname "${BASH_SOURCE[0]}")/../../debian/changelog" -S Distribution)
    conf=$(mktemp -d)
    # The build runs as sbuild's own plain user, whoever runs it.
    cat >"$conf/sbuild.conf" <<EOF
\$build_user = 'sbuild';
\$log_dir = '$conf/logs';
EOF
    mkdir -p "$conf/logs" "$out"
    # sbuild's unshare mode maps the root's users onto a range of
    # subordinate ids of the caller's.
    SBUILD_CONFIG=$conf/sbuild.conf with_subids sbuild --chroot-mode=unshare --chroot="$tarball" \
        --dist="$distribution" --arch-any --no-arch-all --build-dir="$out" --nolog \
        --no-run-piuparts --no-run-autopkgtest "$@" >"$log" 2>&1 || status=$?
    rm -rf "$conf"
    return $status
}

need_subids() {
    local user
    user=$(id -un)
    [ "$(id -u)" -ne 0 ] || return 0
    { grep -q "^$user:" /etc/subuid && grep -q "^$user:" /etc/subgid; } 2>/dev/null && return 0
    echo "skipped: the unshare modes need a range of subordinate ids for $user in /etc/subuid and /etc/subgid"
    return 77
}

with_subids() {
    [ "$(id -u)" -eq 0 ] || { "$@"; return; }
    local ids
    ids=$(mktemp)
    printf 'root:%s:65536\n' 1000000 >"$ids"
    local status=0
    unshare --mount --propagation private sh -c \
        'mount --bind "$1" /etc/subuid && mount --bind "$1" /etc/subgid && shift && exec "$@"' \
        _ "$ids" "$@" || status=$?
    rm -f "$ids"
    return $status
}

dependency_names() {
    dpkg-deb -f "$1" Depends | tr ',' '\n' | sed 's/|.*//; s/(.*)//; s/[[:space:]]//g; /^$/d'
}
