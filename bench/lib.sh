# Sourced by the benchmarks that start windows, after the shell tests'
# prelude (scripts/lib/prelude.sh), whose wait and patience it takes.
#   start_display <work>   starts an X display that stays up (as a desktop's
#                          does: a display that resets when its last client
#                          leaves makes every start load the GL stack again,
#                          which hides differences), with a client that
#                          stays, as a desktop's own do; exports DISPLAY
#   stop_display           ends both
#   previous_build <rev> <work> <target> ...
#                          builds the targets (paths in a build folder) as
#                          commit <rev> had them, once per commit, into
#                          build/bench-<short rev> from the checkout's top,
#                          and prints that folder; the commit's sources go
#                          into <work>, a folder of the run's own, and again

start_display() {
    Xvfb -displayfd 5 -screen 0 1280x1024x24 -noreset 5>"$1/display" 2>/dev/null &
    display_server=$!
    wait_until "$patience" test -s "$1/display" || { echo "no X display came up" >&2; return 1; }
    export DISPLAY=:$(cat "$1/display")
    xprop -root -spy >/dev/null 2>&1 &
    display_keeper=$!
}

stop_display() {
    [ -n "${display_keeper:-}" ] && kill "$display_keeper" 2>/dev/null
    [ -n "${display_server:-}" ] && kill "$display_server" 2>/dev/null
    display_keeper= display_server=
}

previous_build() {
    local rev=$1 work=$2 before target missing=
    shift 2
    rev=$(git rev-parse --short "$rev")
    before=build/bench-$rev
    for target in "$@"; do
        [ -x "$before/$target" ] || missing=yes
    done
    if [ -n "$missing" ]; then
        git worktree add --detach "$work/previous" "$rev" >/dev/null
        cmake -S "$work/previous" -B "$before" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
        for target in "$@"; do
            cmake --build "$before" --target "${target##*/}" -j "${TESSAL_JOBS:-$(nproc)}" >/dev/null
        done
        git worktree remove --force "$work/previous"
    fi
    echo "$before"
}
