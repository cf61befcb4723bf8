# shellcheck shell=bash
# shellcheck disable=SC2154  # results, run_tmp, junit, jobs, all_passes, needs: the caller's
# Sourced by scripts/test: how its passes run side by side and are counted.
#
#   run_passes <pass> ...
#       runs the function pass_<pass> of each, in the order of
#       `all_passes`, as many at once as their needs allow (below) and at
#       most `jobs` at once, and returns when all have ended. A pass may
#       start once no running pass holds what it needs and the passes it
#       comes after, where they are in this run, have ended (whatever they
#       gave). Each gets an equal share of the jobs (at least one) in
#       `jobs` and TESSAL_JOBS, taken again at each of its builds and
#       counted runs (take_share), so that a pass's later steps get what
#       the passes ended before have left; and a range of X display numbers
#       of its own for `display`. Its output
#       goes to a log of its own, shown whole when it ends; a run of one
#       pass shows it as it comes. Every 30 s one line names the passes
#       still running and what each runs.
#   needs[<pass>]
#       (set by the caller) what the pass needs, words apart: a name that
#       no two running passes may hold (a build folder that both
#       configure, say), or after:<pass>
#
# Inside a pass: its counted runs, each one line of the totals, <name>,
# whatever its command gives; with --display, on the display of the window
# tests, and with --no-display, with no X display at all (the cases on
# Wayland run a compositor each).
#   ctest_pass [--display|--no-display] <name> <build> [ctest option ...]
#       the build's CTest cases (as many at once as there are jobs), run
#       `within`; a ctest that ran none fails as the case `ctest`
#   runner_pass [--display] <name> <command> [argument ...]
#       a runner that writes its cases as JUnit into the file named by
#       TESSAL_JUNIT (scripts/lib/junit.py); one that wrote none, or ended
#       badly with no failed case, fails as the case `the runner`
#   check_pass <name> <case> <command> [argument ...]
#       one command, one case: passed when it succeeds, skipped when it
#       exits with 77 (its "skipped: <reason>" line says why), else failed
#   counting <name> <command ...>
#       runs the command as a job of its own, in which a failing step ends
#       it at once; ended so, or without a line of the totals, that is one
#       failed case of <name>: the reason not_built gave, or the step it
#       stopped at
# Each line carries its time: from the pass's start, or from the end of the
# pass's line before, to its own end, so that a pass's lines add up to the
# pass's wall time, its build counted in its first.
#
# The caller sets `results` (the run's JUnit files: one folder per pass,
# numbered in the order of all_passes, each file numbered in the order it
# was written), `run_tmp`, `junit` (scripts/lib/junit.py), `jobs`,
# `all_passes` and `needs`, and sources scripts/lib/build_steps.sh.

# A line of the totals counted outside any pass goes last.
pass_results=${pass_results:-}
# Where not_built (scripts/lib/build_steps.sh) leaves a pass's reason.
export reasons=$run_tmp

results_of() {
    local folder=${pass_results:-$results/99-run}
    mkdir -p "$folder"
    printf '%s/%02d-%s.xml\n' "$folder" $(($(find "$folder" -name '*.xml' | wc -l) + 1)) "$1"
}

# take_share: this pass's share of the run's jobs now, in `jobs` and
# TESSAL_JOBS: the run's jobs divided among the passes running.
take_share() {
    [ -n "${schedule:-}" ] && [ -f "$schedule/running" ] || return 0
    local running
    running=$(cat "$schedule/running")
    [ "$running" -ge 1 ] || running=1
    jobs=$(((run_jobs + running - 1) / running))
    export TESSAL_JOBS=$jobs
}

# timed <file>: the line's time, since the pass's last mark.
timed() {
    [ -n "$pass_results" ] || return 0
    local now mark=$pass_results/.mark
    now=$(date +%s)
    [ -f "$mark" ] || echo "$now" >"$mark"
    "${junit[@]}" wall "$1" $((now - $(cat "$mark")))
    echo "$now" >"$mark"
}

# with_progress <what> <command ...>: names what the pass runs now, for the
# line that says what is still running.
with_progress() {
    local what=$1
    shift
    [ -z "$pass_results" ] || echo "$what" >"$pass_results/.now"
    "$@"
}

ctest_pass() {
    take_share
    local on=()
    case $1 in
    --display) on=("${display[@]}"); shift ;;
    --no-display) on=(env -u DISPLAY); shift ;;
    esac
    local name=$1 build=$2 file status=0
    shift 2
    file=$(results_of "$name")
    # Written inside the build folder, which a clean root sees too (within).
    rm -f "$build/ctest-junit.xml"
    with_progress "$name" within "${on[@]}" ctest --test-dir "$build" --output-on-failure -j "$jobs" \
        --output-junit ctest-junit.xml "$@" || status=$?
    mv "$build/ctest-junit.xml" "$file" 2>/dev/null || true
    "${junit[@]}" settle "$file" ctest "$status"
    timed "$file"
}

runner_pass() {
    take_share
    local on=()
    [ "$1" != --display ] || { on=("${display[@]}"); shift; }
    local name=$1 file status=0
    shift
    file=$(results_of "$name")
    TESSAL_JUNIT=$file with_progress "$name" "${on[@]}" "$@" || status=$?
    "${junit[@]}" settle "$file" "the runner" "$status"
    timed "$file"
}

check_pass() {
    take_share
    local name=$1 case=$2 file log status=0
    shift 2
    file=$(results_of "$name")
    log=$(mktemp)
    with_progress "$name" "$@" 2>&1 | tee "$log" || status=$?
    case $status in
    0) "${junit[@]}" case "$file" "$case" passed ;;
    77) "${junit[@]}" case "$file" "$case" skipped "$(sed -n 's/^skipped: //p' "$log" | tail -n 1)" ;;
    *) "${junit[@]}" case "$file" "$case" failed ;;
    esac
    rm -f "$log"
    timed "$file"
}

counting() {
    local name=$1 before job status=0 why file
    shift
    mkdir -p "$pass_results"
    before=$(find "$pass_results" -name '*.xml' | wc -l)
    (
        set -E
        trap 'echo "$BASH_COMMAND (status $?)" >"$run_tmp/stopped.$BASHPID"' ERR
        "$@"
    ) &
    job=$!
    wait $job || status=$?
    if [ $status -ne 0 ] || [ "$(find "$pass_results" -name '*.xml' | wc -l)" -eq "$before" ]; then
        why=$(head -n 1 "$run_tmp/not-built.$job" 2>/dev/null) ||
            why="it stopped at: $(cat "$run_tmp/stopped.$job" 2>/dev/null || echo "an unknown step")"
        file=$(results_of "$name")
        "${junit[@]}" case "$file" "the pass" failed "$why"
        timed "$file"
    fi
    rm -f "$run_tmp/not-built.$job" "$run_tmp/stopped.$job"
}

# The schedule's state: the process of each running pass, the passes that
# have ended, and which pass holds each need.
declare -gA pass_pid=() pass_ended=() held_by=()

# may_start <pass> <pass of the run ...>
may_start() {
    local pass=$1 need
    shift
    for need in ${needs[$pass]:-}; do
        case $need in
        after:*)
            need=${need#after:}
            [[ " $* " != *" $need "* ]] || [ -n "${pass_ended[$need]:-}" ] || return 1 ;;
        *)
            [ -z "${held_by[$need]:-}" ] || return 1 ;;
        esac
    done
}

# start_pass <pass> <its number> <share of the jobs> <log, or nothing>: the
# pass as a job, which names itself in the schedule's pipe when it ends.
start_pass() {
    local pass=$1 number=$2 share=$3 log=$4 need folder
    folder=$results/$(printf %02d "$number")-$pass
    for need in ${needs[$pass]:-}; do
        [[ $need == after:* ]] || held_by[$need]=$pass
    done
    mkdir -p "$folder"
    date +%s >"$folder/.mark"
    echo "$folder" >"$schedule/$pass.running"
    (
        # The schedule's end of the pipe is no program's of the pass.
        exec {schedule_fd}>&-
        trap 'echo "$pass" >"$schedule/ended"' EXIT
        pass_results=$folder
        jobs=$share
        export TESSAL_JOBS=$share
        # The display of the window tests. A bare Xvfb resets whenever its
        # last client leaves, and a reset throws away the keys the tests of
        # whole programs put on the keyboard before the program starts.
        # Each pass looks for a free display number from a start of its
        # own, so that two starting at once never pick the same one.
        display=(xvfb-run -a -n $((100 + 10 * number)) -s "-screen 0 1280x1024x24 -noreset")
        if [ -n "$log" ]; then
            counting "$pass" "pass_$pass" >"$log" 2>&1 </dev/null
        else
            counting "$pass" "pass_$pass"
        fi
    ) &
    pass_pid[$pass]=$!
}

# The passes still running, and what each runs now.
still_running() {
    local file pass what names=()
    for file in "$schedule"/*.running; do
        [ -e "$file" ] || continue
        pass=$(basename "$file" .running)
        what=$(cat "$(cat "$file")/.now" 2>/dev/null || true)
        if [ -z "$what" ] || [ "$what" = "$pass" ]; then names+=("$pass"); else names+=("$pass ($what)"); fi
    done
    local IFS=,
    echo "${names[*]}" | sed 's/,/, /g'
}

run_passes() {
    local order=() pass i
    for pass in "${all_passes[@]}"; do
        [[ " $* " != *" $pass "* ]] || order+=("$pass")
    done
    local -A number_of=() started_at=()
    for i in "${!all_passes[@]}"; do number_of[${all_passes[$i]}]=$((i + 1)); done
    schedule=$run_tmp/schedule
    mkdir -p "$schedule"
    mkfifo "$schedule/ended"
    # Held open both ways, so that a pass that ends never waits for the
    # reader, and a read waits only for a pass.
    exec {schedule_fd}<>"$schedule/ended"
    run_jobs=$jobs
    local limit=$jobs left=${#order[@]} running=0 live=false start ticked ended
    [ "$limit" -ge 1 ] || limit=1
    [ ${#order[@]} -ne 1 ] || live=true
    start=$(date +%s)
    ticked=$start
    while [ "$left" -gt 0 ]; do
        for pass in "${order[@]}"; do
            [ $running -lt "$limit" ] || break
            [ -z "${pass_pid[$pass]:-}" ] && [ -z "${pass_ended[$pass]:-}" ] &&
                may_start "$pass" "${order[@]}" || continue
            local share n=$left
            [ "$n" -le "$limit" ] || n=$limit
            share=$(((jobs + n - 1) / n))
            started_at[$pass]=$(date +%s)
            if $live; then
                echo "== $pass"
                start_pass "$pass" "${number_of[$pass]}" "$share" ""
            else
                echo "== $pass: started, with $share of the $jobs jobs"
                start_pass "$pass" "${number_of[$pass]}" "$share" "$schedule/$pass.log"
            fi
            running=$((running + 1))
            echo "$running" >"$schedule/running"
        done
        if [ $running -eq 0 ]; then
            echo "run_passes: the passes left wait for each other: ${order[*]}" >&2
            return 1
        fi
        if ! read -r -t $((ticked + 30 - $(date +%s) > 0 ? ticked + 30 - $(date +%s) : 1)) -u "$schedule_fd" ended; then
            ticked=$(date +%s)
            echo "... still running after $((ticked - start)) s: $(still_running)"
            continue
        fi
        # Only a running pass's end counts: a name read twice, or torn by
        # the read's time-out, must not end the run (set -u) or the count.
        if [[ -z $ended || ! -v pass_pid[$ended] ]]; then
            echo "run_passes: an end was reported for '$ended', which is not running" >&2
            continue
        fi
        wait "${pass_pid[$ended]}" || true
        unset "pass_pid[$ended]"
        pass_ended[$ended]=1
        rm -f "$schedule/$ended.running"
        for i in "${!held_by[@]}"; do
            [ "${held_by[$i]}" != "$ended" ] || unset "held_by[$i]"
        done
        if ! $live; then
            echo "== $ended: ended after $(($(date +%s) - started_at[$ended])) s"
            cat "$schedule/$ended.log" 2>/dev/null || true
        fi
        running=$((running - 1))
        left=$((left - 1))
        echo "$running" >"$schedule/running"
    done
    exec {schedule_fd}>&-
    rm -rf "$schedule"
}
