#!/usr/bin/env bash
# How scripts/test runs its passes (scripts/lib/run_passes.sh), with
# stand-in passes: independent ones run side by side, never more than the
# jobs allow, each with its share; one waits for the pass it comes after,
# two that need the same thing never overlap; a failing pass lets the
# others run and counts as failed; each pass's output is shown whole; and
# the totals list every pass with its time.
#   schedule_test.sh
set -u
# shellcheck source-path=SCRIPTDIR source=../scripts/lib/prelude.sh
. "$(dirname "$0")/../scripts/lib/prelude.sh"
scripts=$(cd "$support/.." && pwd)
failures=0
ok() {  # ok <what> <command ...>
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAIL: $what"
        failures=$((failures + 1))
    fi
}

# The stand-ins, one a line: name, needs, seconds it takes, what it gives
# (passed, failed: a failing case, broken: a step that fails before any).
passes_table="
first    -                   2 passed
second   -                   2 passed
base     -                   1 passed
later    after:base          1 passed
tools1   build/tools         1 passed
tools2   build/tools         1 passed
broken   -                   1 broken
failing  -                   1 failed
"
# Each writes when it starts and ends (the clock's nanoseconds), its share
# of the jobs, and two lines of output a moment apart.
stand_in() {
    local name=$1 seconds=$2 gives=$3
    echo "$(date +%s%N)" >"$times/$name.start"
    echo "$jobs $TESSAL_JOBS" >"$times/$name.jobs"
    find "/proc/$BASHPID/fd/" -lname '*/schedule/ended' >"$times/$name.fds"
    echo "$name: one"
    sleep "$seconds"
    echo "$name: two"
    echo "$(date +%s%N)" >"$times/$name.end"
    case $gives in
    passed) check_pass "$name" "its case" sh -c 'echo "$TESSAL_JOBS" >"$0"' "$times/$name.later-jobs" ;;
    failed) check_pass "$name" "its case" false ;;
    broken) false; echo "not reached" ;;
    esac
}

# run_table <jobs> <pass ...>: the stand-ins named, run as scripts/test
# runs its passes; the output in $work/<run>.out, the totals in .totals.
run_table() {
    local run=$1 name need seconds gives
    jobs=$2
    shift 2
    results=$work/$run/results run_tmp=$work/$run/tmp times=$work/$run/times
    mkdir -p "$results" "$run_tmp" "$times"
    all_passes=()
    # shellcheck disable=SC2034  # read by run_passes
    declare -gA needs=()
    while read -r name need seconds gives; do
        [ -n "$name" ] || continue
        all_passes+=("$name")
        # shellcheck disable=SC2034
        [ "$need" = - ] || needs[$name]=$need
        eval "pass_$name() { stand_in $name $seconds $gives; }"
    done <<<"$passes_table"
    # shellcheck source=../scripts/lib/build_steps.sh
    . "$scripts/lib/build_steps.sh"
    # shellcheck source=../scripts/lib/run_passes.sh
    . "$scripts/lib/run_passes.sh"
    # As scripts/test runs them.
    (set -euo pipefail; run_passes "$@") >"$work/$run.out" 2>&1
    "${junit[@]}" totals "$results"/*/*.xml >"$work/$run.totals"
}
junit=(python3 "$support/junit.py")

start() { cat "$times/$1.start"; }
end() { cat "$times/$1.end"; }
overlap() { [ "$(start "$1")" -lt "$(end "$2")" ] && [ "$(start "$2")" -lt "$(end "$1")" ]; }
after() { [ "$(start "$1")" -ge "$(end "$2")" ]; }
# together <run> <pass>: its two lines follow its header, with nothing between.
together() {
    grep -A2 -x "== $2: ended after [0-9]* s" "$work/$1.out" | tail -n 2 | paste -sd' ' - |
        grep -qx "$2: one $2: two"
}
# most_at_once: the most stand-ins running at the same moment, one's start.
most_at_once() {
    local file name other most=0 count
    for file in "$times"/*.start; do
        name=$(basename "$file" .start)
        count=0
        for other in "$times"/*.start; do
            other=$(basename "$other" .start)
            [ "$(start "$other")" -gt "$(start "$name")" ] || [ "$(end "$other")" -le "$(start "$name")" ] ||
                count=$((count + 1))
        done
        [ "$count" -le "$most" ] || most=$count
    done
    echo "$most"
}

run_table all 8 first second base later tools1 tools2 broken failing
ok "independent passes run side by side" overlap first second
ok "a pass waits for the pass it comes after" after later base
ok "two passes that need the same thing run one after the other" \
    eval 'after tools2 tools1 || after tools1 tools2'
ok "a pass that needs nothing runs beside one that holds a need" overlap first tools1
ok "each pass's output is shown whole when it ends" eval \
    'for p in first second base later tools1 tools2 failing; do together all $p || exit 1; done'
ok "a pass's programs get no descriptor of the schedule's" eval '! [ -s "$times/first.fds" ]'
ok "a pass's share of the jobs is theirs divided among the passes (8 jobs, 8 passes)" \
    grep -qx "1 1" "$times/first.jobs"
ok "a pass that starts when fewer are left gets more of the jobs" \
    eval '[ "$(cut -d" " -f1 "$times/later.jobs")" -gt 1 ]'
ok "a pass's later step gets the jobs of the passes ended before it" \
    eval '[ "$(cat "$times/first.later-jobs")" -gt 1 ]'
ok "the totals name every pass in its order, with its time, and count the failures" eval "
    sed -n 's/ ([0-9]* s)\$//p' '$work/all.totals' | paste -sd'|' - |
        grep -qx 'first: 1 passed, 0 failed, 0 skipped|second: 1 passed, 0 failed, 0 skipped|base: 1 passed, 0 failed, 0 skipped|later: 1 passed, 0 failed, 0 skipped|tools1: 1 passed, 0 failed, 0 skipped|tools2: 1 passed, 0 failed, 0 skipped|broken: 0 passed, 1 failed, 0 skipped|failing: 0 passed, 1 failed, 0 skipped'"
ok "a pass's time is its wall time" grep -qE '^first: .* \([234] s\)$' "$work/all.totals"
ok "a pass that stops at a step fails with the step" \
    grep -qx '  broken: the pass: it stopped at: false (status 1)' "$work/all.totals"

run_table few 2 first second base
ok "never more passes at once than jobs" eval '[ "$(most_at_once)" -eq 2 ]'
ok "the passes of a run start in the order of all the passes, whatever the command line's" \
    eval 'grep "started" "$work/few.out" | head -n 2 | paste -sd" " - | grep -q "^== first: .* == second: "'

# One pass alone: its output as it comes, under its name.
run_table alone 4 second
ok "a run of one pass shows its output as it comes" eval \
    '[ "$(head -n 3 "$work/alone.out" | paste -sd"|" -)" = "== second|second: one|second: two" ]'
[ $failures -eq 0 ]
