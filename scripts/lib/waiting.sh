# Sourced by every script that waits for what another program does in its
# own time (the tests of whole programs, scripts/screenshot): the one way to
# wait, bounded by a time rather than a count of tries, so that a loaded
# machine, where each try takes longer, waits no longer than a quiet one.
#
#   wait_until <seconds> <command> [argument ...]
#       runs the command until it succeeds, WAIT_PAUSE seconds apart (0.1
#       unless the caller sets it); returns 1 once <seconds> (a whole number)
#       have gone by without that. The command runs in this shell, so what
#       it sets stays set, and it runs at least once, however short the
#       time.
#   wait_until_still <seconds> <file> <command> [argument ...]
#       runs the command, its output to <file>, again every WAIT_PAUSE
#       seconds (0.5 unless the caller sets it) until it printed the same
#       three times in a row: a picture of a window that has stopped
#       changing (the theme's icon and the port survey come after the map).
#       <file> holds what it printed last; returns 1 once <seconds> have
#       gone by without that.
#   wait_settled <seconds> <pid>
#       waits until the process's main thread is asleep where an event loop
#       waits for its next event (in poll or select, or, under Wine, on its
#       server's pipe) at two looks in a row, 0.05 s apart: it has then
#       taken every event that had reached it, since whatever is left to
#       read ends such a wait at once. A process that has ended (a zombie
#       too), or whose thread this user may not look at, counts as settled.
#       Returns 1 once <seconds> have gone by without that.
wait_until() {
    local limit=$1 now deadline
    shift
    # (the locale may write the fraction with a comma)
    now=${EPOCHREALTIME//[.,]/}
    deadline=$((now + limit * 1000000))
    until "$@"; do
        now=${EPOCHREALTIME//[.,]/}
        [ "$now" -lt "$deadline" ] || return 1
        sleep "${WAIT_PAUSE:-0.1}"
    done
}

wait_until_still() {
    local limit=$1 pause=${WAIT_PAUSE:-0.5}
    still_file=$2 still_same=0
    shift 2
    "$@" >"$still_file"
    sleep "$pause"
    WAIT_PAUSE=$pause wait_until "$limit" still_again "$@"
}

still_again() {
    "$@" >"$still_file.next"
    if cmp -s "$still_file" "$still_file.next"; then still_same=$((still_same + 1)); else still_same=0; fi
    mv "$still_file.next" "$still_file"
    [ $still_same -ge 2 ]
}

wait_settled() {
    settled_looks=0
    WAIT_PAUSE=0.05 wait_until "$1" settled_again "$2"
}

settled_again() {
    if asleep_for_events "$1"; then settled_looks=$((settled_looks + 1)); else settled_looks=0; fi
    [ $settled_looks -ge 2 ]
}

# asleep_for_events <pid>: the process's main thread sleeps where it waits
# for its next event. The kernel shows the wait's place as 0 to a reader
# not allowed to see it.
asleep_for_events() {
    local stat state place
    read -r stat 2>/dev/null <"/proc/$1/stat" || return 0
    state=${stat##*) }
    case ${state%% *} in
    Z | X) return 0 ;;
    S) ;;
    *) return 1 ;;
    esac
    read -r place 2>/dev/null <"/proc/$1/wchan" || return 0
    case $place in
    *poll* | *select* | pipe_read | 0) return 0 ;;
    *) return 1 ;;
    esac
}
