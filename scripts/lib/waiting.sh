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
