# Sourced by the scripts that find a program's window on an X display (the
# tests of whole programs, scripts/screenshot); needs waiting.sh.
#
#   first_window [--title <title>] <criterion ...>
#       the first visible window that `xdotool search <criterion ...>` finds
#       (with exactly that title, which may be empty, when one is given);
#       fails when there is none yet
#   window_or_end [--title <title>] <criterion ...>
#       succeeds once first_window finds the window, which it leaves in
#       `found_window`, or once the process of a `--pid` criterion has
#       ended: what to wait_until when 60 s is not the time to wait
#   wait_for_x_window [--title <title>] <criterion ...>
#       prints that window once it is there, within 60 s, or nothing; with
#       `--pid <pid>` among the criteria it stops waiting, and prints
#       nothing, once that process has ended
# Criteria are xdotool's: `--pid <pid>`, `--classname <regex>`, ... (all
# must hold).

first_window() {
    local titled=false title="" window
    if [ "$1" = --title ]; then
        titled=true
        title=$2
        shift 2
    fi
    # A search walks every window of the display and gives up when one of
    # them vanishes under it: then it finds nothing this time.
    for window in $(xdotool search --all --onlyvisible "$@" 2>/dev/null); do
        if ! $titled || [ "$(xdotool getwindowname "$window" 2>/dev/null)" = "$title" ]; then
            echo "$window"
            return 0
        fi
    done
    return 1
}

window_or_end() {
    local previous="" argument
    found_window=$(first_window "$@") && return 0
    for argument in "$@"; do
        if [ "$previous" = --pid ] && ! kill -0 "$argument" 2>/dev/null; then
            return 0
        fi
        previous=$argument
    done
    return 1
}

wait_for_x_window() {
    found_window=""
    wait_until 60 window_or_end "$@" || true
    echo "$found_window"
}
