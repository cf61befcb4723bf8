# shellcheck shell=bash
# Sourced by the tests that build or install the Debian package in clean
# roots with Debian's own tools (sbuild, autopkgtest, piuparts), so that
# all of them stand on the same roots, made the same way (needs
# scripts/lib/apt_sources.sh):
#   suite_tarball <suite>
#       prints the path of a clean root of <suite> for amd64, a tarball
#       that mmdebstrap made (the buildd variant, sbuild's) from the
#       machine's own mirrors (bookworm, trixie, forky); made once and kept in
#       ${XDG_CACHE_HOME:-~/.cache}/tessal as sbuild-<suite>-amd64.tar
#   with_subids <command> [argument ...]
#       runs the command where the caller has a range of subordinate ids
#       (the unshare modes map a root's users onto it): the machine's root
#       is given one in a mount namespace of the command alone, leaving the
#       machine's /etc/subuid and /etc/subgid as they are
#   need_subids
#       says "skipped: <reason>" and returns 77 for a plain user without
#       such a range, before anything is made for nothing

suite_tarball() {
    local suite=$1 cache tarball release from uri _ sources=()
    cache=${XDG_CACHE_HOME:-$HOME/.cache}/tessal
    tarball=$cache/sbuild-$suite-amd64.tar
    if [ ! -e "$tarball" ]; then
        # From the machine's own mirrors, the release, its updates and security.
        release=$(. /etc/os-release && echo "$VERSION_CODENAME")
        while read -r uri from _; do
            [ "$(release_of_suite "$from")" = "$release" ] || continue
            sources+=("deb $uri $suite${from#"$release"} main")
        done < <(machine_sources)
        [ ${#sources[@]} -gt 0 ] || { echo "FAIL: no Debian archive of $release in the machine's apt sources" >&2; return 1; }
        # Testing's index is valid for a week from its date, which a mirror
        # not kept up to the day is past; the setting stays in the root's
        # apt (mmdebstrap writes it there), so sbuild's and autopkgtest's
        # own updates in it take those lists too.
        local aptopts=()
        [ "$suite" != forky ] || aptopts+=(--aptopt='Acquire::Check-Valid-Until "false"')
        mkdir -p "$cache"
        echo "making a clean root of $suite (once): $tarball" >&2
        # Made beside its place and put there with one rename, so that a
        # tarball that is there is whole.
        mmdebstrap --variant=buildd --format=tar --quiet "${aptopts[@]}" "$suite" "$tarball.$$.new" "${sources[@]}" >&2 ||
            { rm -f "$tarball.$$.new"; echo "FAIL: mmdebstrap $suite" >&2; return 1; }
        mv "$tarball.$$.new" "$tarball"
    fi
    echo "$tarball"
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
