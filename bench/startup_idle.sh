#!/usr/bin/env bash
# Start-up and idle cost of the program as a desktop user meets it, paired
# and interleaved in one run, on one X display that stays up (bench/lib.sh).
#
#   bench/startup_idle.sh [--rounds N] [--idle-rounds M] [--previous REV] [--build DIR]
#   bench/startup_idle.sh --wine [--rounds N] [--idle-rounds M] [--build DIR] [--tools DIR]
#   bench/startup_idle.sh --wayland [--rounds N] [--idle-rounds M] [--build DIR]
#
# Linux: tessal from DIR (build/test by default) against the frame with the
# same controls and no logic (bench/bare_frame.cpp), GTKTerm on a
# pseudo-terminal, and tessal as commit REV (HEAD by default) built it. Each
# of N rounds (21) starts each program once, in a new random order, and
# takes the time from the exec to the window's map and to its first frame,
# and the peak memory at the map (bench/window_clock.cpp). Each of M idle
# rounds (3) starts them side by side and takes each one's processor time
# from 5 s to 95 s, while tessal's field grows by a line feed a tick, and
# from 115 s to 145 s, once the field is full. Prints the minimum, median
# and maximum of each ratio over the rounds, and keeps every figure in
# DIR/startup_idle.txt.
#
# --wayland: tessal and the same-controls frame of DIR on GTK's Wayland
# backend, on a headless compositor that stays up (tests/wayland/on_wayland.sh),
# timed by bench/wayland_clock.py from the compositor's window events: a
# Wayland window maps with its first frame, so both figures are the map.
#
# --wine: tessal.exe and the same-controls frame of DIR (build/windows) under
# Wine, in the Wine tests' session (tests/win/run_wine_tests.sh), timed by
# the clock of the Linux build in --tools (build/test).
#
# Everything runs where the only serial port is the run's own
# pseudo-terminal (tests/e2e/run_on_test_port.sh), so nothing here looks at
# or opens a port of the machine.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

# What one round of each kind does, in the run's own port namespace.
if [ "${1:-}" = --inner ]; then
    shift
    out=$1 rounds=$2 idle_rounds=$3
    shift 3
    # name=command pairs
    declare -A commands
    names=()
    for pair in "$@"; do
        names+=("${pair%%=*}")
        commands[${pair%%=*}]=${pair#*=}
    done
    clock=$WINDOW_CLOCK
    . "$root/scripts/lib/prelude.sh"
    own_home  # GTKTerm's and Wine's settings stay out of the user's
    stop() {
        kill -KILL "$1" 2>/dev/null || true
        wait_until "$patience" gone "$1" || { echo "process $1 outlived SIGKILL" >&2; exit 1; }
    }
    # Processor time of every thread of a process, in nanoseconds.
    cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%d\n", s}'; }
    # A warm start each, so that every measured one finds the files cached.
    for name in "${names[@]}"; do
        read -r _ _ _ pid _ < <($clock --leave ${commands[$name]})
        sleep 1
        stop "$pid"
    done
    for round in $(seq "$rounds"); do
        for name in $(printf '%s\n' "${names[@]}" | shuf); do
            line=$($clock ${commands[$name]})
            echo "start $round $name $line" >>"$out"
            sleep 0.3
        done
        echo "start-up round $round of $rounds done" >&2
    done
    for round in $(seq "$idle_rounds"); do
        pids=() x=0
        for name in "${names[@]}"; do
            read -r _ _ _ pid window < <($clock --leave ${commands[$name]})
            # Side by side, so that no window covers another one's drawing.
            if [ -n "${WAYLAND_DISPLAY:-}" ]; then
                swaymsg "[con_id=$window] move position $x 0" >/dev/null 2>&1 || true
            else
                xdotool windowmove "$window" "$x" 0 >/dev/null 2>&1 || true
            fi
            x=$((x + 320))
            pids+=("$pid")
        done
        started=$(date +%s.%N)
        at() { sleep "$(awk -v s="$started" -v t="$1" -v now="$(date +%s.%N)" 'BEGIN {d = s + t - now; print (d > 0 ? d : 0)}')"; }
        sample() { for pid in "${pids[@]}"; do cpu_ns "$pid"; done; }
        at 5; a=($(sample))
        at 95; b=($(sample))
        at 115; c=($(sample))
        at 145; d=($(sample))
        for i in "${!names[@]}"; do
            echo "idle $round ${names[$i]} $(((b[i] - a[i]) / 1000)) 90 $(((d[i] - c[i]) / 1000)) 30" >>"$out"
            stop "${pids[$i]}"
        done
        echo "idle round $round of $idle_rounds done" >&2
    done
    exit 0
fi

rounds=21 idle_rounds=3 previous=HEAD build= tools= wine=false wayland=false
while [ $# -gt 0 ]; do
    case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --idle-rounds) idle_rounds=$2; shift 2 ;;
    --previous) previous=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --tools) tools=$2; shift 2 ;;
    --wine) wine=true; shift ;;
    --wayland) wayland=true; shift ;;
    *) echo "usage: bench/startup_idle.sh [--wine|--wayland] [--rounds N] [--idle-rounds M] [--previous REV] [--build DIR] [--tools DIR]" >&2; exit 2 ;;
    esac
done
cd "$root"
# The Linux tools that time and serve the runs come from the Linux build.
if $wine; then tools=${tools:-build/test} build=${build:-build/windows}; else build=${build:-build/test} tools=$build; fi
for file in "$tools/bench/window_clock" "$tools/tests/tools/pty_peer"; do
    [ -x "$file" ] || { echo "no $file: build with scripts/test unit first" >&2; exit 1; }
done
export WINDOW_CLOCK=$root/$tools/bench/window_clock

. "$root/scripts/lib/prelude.sh"
. "$here/lib.sh"
at_exit stop_display

if $wine; then
    for file in "$build/app/tessal.exe" "$build/bench/win/bare_frame.exe"; do
        [ -f "$file" ] || { echo "no $file: build with scripts/test wine first" >&2; exit 1; }
    done
    programs=("tessal=wine $root/$build/app/tessal.exe" "floor=wine $root/$build/bench/win/bare_frame.exe")
    runner=(tests/win/run_wine_tests.sh "$tools/tests/tools/pty_peer")
elif $wayland; then
    for file in "$build/app/tessal" "$build/bench/bare_frame" "$build/tests/tools/wayland_input"; do
        [ -x "$file" ] || { echo "no $file: build with scripts/test unit first" >&2; exit 1; }
    done
    command -v sway >/dev/null || { echo "no sway: scripts/deps bench installs it" >&2; exit 1; }
    programs=("tessal=$root/$build/app/tessal" "floor=$root/$build/bench/bare_frame")
    export WINDOW_CLOCK="python3 $here/wayland_clock.py"
    runner=(tests/wayland/on_wayland.sh "$build/tests/tools/wayland_input"
            tests/e2e/run_on_test_port.sh "$tools/tests/tools/pty_peer")
else
    command -v gtkterm >/dev/null || { echo "no gtkterm: scripts/deps bench installs it" >&2; exit 1; }
    for file in "$build/app/tessal" "$build/bench/bare_frame"; do
        [ -x "$file" ] || { echo "no $file: build with scripts/test unit first" >&2; exit 1; }
    done
    # The program as REV had it, built once per commit beside the others.
    before=$(previous_build "$previous" "$work" app/tessal)
    programs=("tessal=$root/$build/app/tessal" "previous=$root/$before/app/tessal"
              "floor=$root/$build/bench/bare_frame" "gtkterm=gtkterm -p $test_port -s 9600")
    runner=(tests/e2e/run_on_test_port.sh "$tools/tests/tools/pty_peer")
fi

$wayland || start_display "$work"

results=$(cd "$build" && pwd)/startup_idle.txt
rm -f "$results"
"${runner[@]}" "$0" --inner "$results" "$rounds" "$idle_rounds" "${programs[@]}" >&2
python3 - "$results" <<'EOF'
import statistics, sys
from collections import defaultdict

start = defaultdict(dict)   # round -> name -> (map, frame, rss)
idle = defaultdict(dict)    # round -> name -> (growing ms per 30 s, full ms per 30 s)
for line in open(sys.argv[1]):
    f = line.split()
    if f[0] == "start":
        start[int(f[1])][f[2]] = (float(f[3]), float(f[4]), float(f[5]))
    else:
        idle[int(f[1])][f[2]] = (int(f[3]) / 1000 * 30 / int(f[4]), int(f[5]) / 1000 * 30 / int(f[6]))

def spread(values):
    return "%.2f  %.2f  %.2f" % (min(values), statistics.median(values), max(values))

names = sorted({n for r in start.values() for n in r})
print("%d start-up rounds, %d idle rounds" % (len(start), len(idle)))
print("medians:")
for n in names:
    m = [start[r][n] for r in start if n in start[r]]
    print("  %-9s map %6.1f ms  first frame %6.1f ms  peak RSS at map %5.1f MB" % (
        n, statistics.median(x[0] for x in m), statistics.median(x[1] for x in m),
        statistics.median(x[2] for x in m) / 1024))
    i = [idle[r][n] for r in idle if n in idle[r]]
    if i:
        print("  %-9s idle %.1f ms a 30 s while the field grows, %.1f ms once full" % (
            "", statistics.median(x[0] for x in i), statistics.median(x[1] for x in i)))
print("ratios (min  median  max):")
pairs = [(a, b) for a, b in [("tessal", "floor"), ("tessal", "gtkterm"), ("previous", "floor"),
                             ("tessal", "previous")] if a in names and b in names]
for a, b in pairs:
    for k, what in [(0, "map"), (1, "first frame"), (2, "peak RSS at map")]:
        print("  %-8s / %-8s %-16s %s" % (a, b, what, spread([start[r][a][k] / start[r][b][k] for r in start])))
    if idle:
        for k, what in [(0, "idle, growing"), (1, "idle, full")]:
            values = [idle[r][a][k] / idle[r][b][k] for r in idle if idle[r][b][k] > 0]
            if values:
                print("  %-8s / %-8s %-16s %s" % (a, b, what, spread(values)))
EOF
