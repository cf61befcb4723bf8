#!/usr/bin/env bash
# The clean roots' cache (scripts/lib/clean-root prune), on a cache folder
# of the test's own: a root or an sbuild tarball that no run has used for a
# week goes, with its lock and what a stopped run left half made as long ago; a root used
# since, whenever it was made, stays, and so does the rest of the cache.
#   clean_root_prune_test.sh
set -u
# shellcheck source-path=SCRIPTDIR source=../scripts/lib/prelude.sh
. "$(dirname "$0")/../scripts/lib/prelude.sh"
clean_root=$support/clean-root
own_home
cache=$XDG_CACHE_HOME/tessal
failures=0

# What is in the cache, and when a run last used it: name, age in days,
# and whether it must be there after the prune.
table="
root-trixie-amd64-0123456789ab       8 gone
root-trixie-amd64-0123456789ab.lock  8 gone
root-bookworm-amd64-ba9876543210     6 kept
root-bookworm-amd64-ba9876543210.lock 6 kept
root-trixie-amd64+armhf-aaaaaaaaaaaa 30 gone
.root-build.AbCdEf                   9 gone
.root-build.GhIjKl                   0 kept
sbuild-trixie-amd64-0123456789ab.tar 8 gone
sbuild-bookworm-amd64+armhf-ba9876543210.tar 6 kept
sbuild-forky-amd64-aaaaaaaaaaaa.tar.1234.new 9 gone
vm-6.1.0-amd64-cccccccccccc          40 kept
wx-3.2.2-i686-w64-mingw32-dddddddddd 40 kept
ccache                               40 kept
"
while read -r name days _; do
    [ -n "$name" ] || continue
    case $name in
    *.lock | *.tar | *.new) mkdir -p "$cache" && : >"$cache/$name" ;;
    *) mkdir -p "$cache/$name/usr/bin" && : >"$cache/$name/usr/bin/env" ;;
    esac
    # A root's files keep the times of their packages: only the root's own
    # time says when it was used.
    touch -d "400 days ago" "$cache/$name/usr/bin/env" 2>/dev/null || true
    touch -d "$days days ago" "$cache/$name"
done <<<"$table"

status=0
"$clean_root" prune 2>"$work/said" || status=$?
[ $status -eq 0 ] || { echo "FAIL: prune exited with $status"; failures=$((failures + 1)); }
while read -r name days want; do
    [ -n "$name" ] || continue
    seen=gone
    [ ! -e "$cache/$name" ] || seen=kept
    if [ "$seen" = "$want" ]; then
        echo "ok: $name, used $days days ago: $want"
    else
        echo "FAIL: $name, used $days days ago: $seen, not $want"
        failures=$((failures + 1))
    fi
done <<<"$table"
grep -q "removing $cache/root-trixie-amd64-0123456789ab, unused for 7 days" "$work/said" ||
    { echo "FAIL: prune does not say what it removes:"; cat "$work/said"; failures=$((failures + 1)); }
# With no cache at all, there is nothing to do.
rm -rf "$cache"
"$clean_root" prune || { echo "FAIL: prune fails without a cache"; failures=$((failures + 1)); }
[ $failures -eq 0 ]
