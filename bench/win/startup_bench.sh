#!/usr/bin/env bash
# Start-up to first window, and idle CPU, of Windows programs under Wine on
# the current X display. Run inside tests/win/run_wine_tests.sh:
#   startup_bench.sh <runs> <program.exe> ...
# For each program: the median and range of the time from start until its
# first window is viewable, over <runs> starts, and the CPU share it takes
# over 10 s of idling after the last start.
set -euo pipefail
runs=$1
shift
now_ms() { date +%s%3N; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
window_of() { xdotool search --onlyvisible --classname "^${1//./\\.}\$" >/dev/null 2>&1; }
# Ends a program and waits until its window is gone.
stop() {
    kill -KILL "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
    while window_of "$2"; do sleep 0.05; done
}

# A warm-up start, so that every measured one finds Wine's files cached.
for exe in "$@"; do
    wine "$exe" & pid=$!
    sleep 3
    stop "$pid" "$(basename "$exe")"
done

for exe in "$@"; do
    name=$(basename "$exe")
    times=()
    for run in $(seq "$runs"); do
        start=$(now_ms)
        wine "$exe" & pid=$!
        until window_of "$name"; do sleep 0.01; done
        times+=($(($(now_ms) - start)))
        [ "$run" -eq "$runs" ] || stop "$pid" "$name"
    done
    sorted=($(printf '%s\n' "${times[@]}" | sort -n))
    sleep 2
    # The Windows program runs as the Linux process that wine became.
    winpid=$pid
    hz=$(getconf CLK_TCK)
    before=$(cpu_ticks "$winpid")
    sleep 10
    after=$(cpu_ticks "$winpid")
    echo "$name: first window after ${sorted[$((runs / 2))]} ms (median of $runs; ${sorted[0]}-${sorted[-1]} ms), idle CPU $(awk -v t=$((after - before)) -v hz="$hz" 'BEGIN {printf "%.2f", 100 * t / hz / 10}')% of a core"
    stop "$pid" "$name"
done
