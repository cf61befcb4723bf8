# Sourced by scripts/test: what a run leaves behind where it must leave
# nothing, seen by comparing those places before and after it.
#   snapshot <folder>              keeps, in <folder>, what is there now
#   left_behind <folder> <tmpdir>  prints, one a line, each thing of the
#                                  project's that is there now and was not
#                                  then, and whatever is left in <tmpdir>, the
#                                  run's own temporary folder
# The places: the invoking user's menu entries (everything new counts), the
# rest of the home's top, its data, settings and caches (a new entry at the
# top, such as a program's first settings, or one anywhere named as the
# program or Wine; the project's own cache folder, the Windows toolkit's and
# the guest's kernel, is left out), the lock folder (everything new) and
# /tmp (what is named as the program's or as a lock file; the run's own
# temporary files, xvfb-run's and Wine's among them, are in <tmpdir>), of
# these two only what the invoking user owns, and the machine's binfmt
# handlers. Other runs of the same user on the same machine at the same time
# show here too.
# The checkout that runs the tests, `checkout`, and with it its build
# folders, is the run's to change wherever the clone lies: under ~/.cache,
# say, its build/asan/... would otherwise be named as the program's.
# `lock_folder` and `tmp_folder` say where those two are.
lock_folder=/run/lock
tmp_folder=/tmp
checkout=${checkout:-}

places_now() {
    local data=${XDG_DATA_HOME:-$HOME/.local/share} dir
    local config=${XDG_CONFIG_HOME:-$HOME/.config} cache=${XDG_CACHE_HOME:-$HOME/.cache}
    # The checkout is known by its inode, so that a path that reaches it
    # through a link is left out too.
    local not_checkout=(-false)
    [ -z "$checkout" ] || not_checkout=(-samefile "$(cd "$checkout" && pwd -P)")
    [ ! -d "$data/applications" ] || find "$data/applications" -mindepth 1
    # A cache folder that holds the project's own cache is looked into below;
    # one that holds none, made by the run, is named itself, even empty.
    local ours=(-false)
    [ ! -d "$cache/tessal" ] || ours=(-path "$cache")
    find "$HOME" -mindepth 1 -maxdepth 1 ! \( "${ours[@]}" \) ! \( "${not_checkout[@]}" \)
    for dir in "$data" "$config" "$cache"; do
        [ -d "$dir" ] || continue
        find "$dir" -mindepth 1 \( -path "$cache/tessal" -o "${not_checkout[@]}" \) -prune -o \
            \( -iname '*tessal*' -o -iname '*wine*' -o \( -path "$dir/*" ! -path "$dir/*/*" \) \) -print
    done
    # The invoking user's only: the others' are not this run's.
    [ ! -d "$lock_folder" ] || find "$lock_folder" -mindepth 1 -user "$(id -u)"
    find "$tmp_folder" -mindepth 1 -maxdepth 1 -user "$(id -u)" ! -name 'tessal-run.*' \
        ! \( "${not_checkout[@]}" \) \( -iname '*tessal*' -o -name 'LCK..*' \)
    # The machine's binfmt handlers, which would run other architectures'
    # programs for everyone: a run registers none (the ARM roots' are in
    # user namespaces of their own, and go with them).
    ! grep -q ' /proc/sys/fs/binfmt_misc ' /proc/mounts || echo "binfmt_misc mounted on the machine"
    [ ! -d /proc/sys/fs/binfmt_misc ] || find /proc/sys/fs/binfmt_misc -mindepth 1 -maxdepth 1 \
        ! -name register ! -name status -printf 'binfmt handler: %f\n'
}

snapshot() {
    places_now 2>/dev/null | sort -u >"$1/places"
}

left_behind() {
    places_now 2>/dev/null | sort -u | comm -13 "$1/places" -
    find "$2" -mindepth 1 -maxdepth 1 2>/dev/null | sort
}
