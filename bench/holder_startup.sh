#!/usr/bin/env bash
# Start-up and Connect on a busy machine: the program against the frame
# with the same controls and no logic (bench/bare_frame.cpp), paired and
# interleaved, beside crowds of extra processes that hold open files as a
# busy machine's do (bench/crowd_main.cpp: 128 each by default, half on
# /dev/null and half on regular files), on every processor and on two.
#
#   bench/holder_startup.sh [--rounds N] [--crowds "0 1000 3000"] [--files-each F]
#                           [--cpus "all 0,1"] [--users "root plain"]
#                           [--previous REV] [--build DIR]
#
# For each user, each processor set and each crowd: N rounds (9), each
# starting every program once in a new random order and taking the time
# from the exec to the window's map and to its first frame
# (bench/window_clock.cpp); then N rounds of Connect's look as the module
# takes it, `port_probe open` on the test's own port, timed as a whole
# process. Prints, per case, the processes and open files the program
# could see, the medians, and the minimum, median and maximum over the
# rounds of the ratio to the frame. With --previous, the program and
# port_probe as commit REV built them run in the same rounds
# (bench/lib.sh builds them once, into build/bench-REV).
#
# Users: `root` sees every process; `plain` is a uid of the benchmark's own
# (65534, through setpriv), who sees only their own processes, and the
# crowd is theirs. Run as a plain user, the one user is yourself, and
# `plain` is all there is. Processor sets: `all` is every processor this
# shell may use, anything else a list for taskset (the programs and their
# clock run there; the crowd sleeps wherever it likes).
#
# Everything runs where the only serial port is the run's own
# pseudo-terminal (tests/e2e/run_on_test_port.sh). No crowd outlives the
# run: each member ends with the crowd process, which the run ends on every
# path, and the run checks that none is left. The raw figures stay in
# DIR/holder_startup.txt.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

# Inside the run's port namespace: every case, one line of figures each.
# The programs come as name=path pairs, the probes as probe-name=path.
if [ "${1:-}" = --inner ]; then
    shift
    . "$root/scripts/lib/prelude.sh"
    # `shared` is the outer run's folder, which the plain user may enter.
    out=$1 rounds=$2 crowds=$3 files_each=$4 cpu_sets=$5 users=$6 shared=$7
    shift 7
    declare -A path
    names=() probes=()
    for pair in "$@"; do
        name=${pair%%=*}
        path[$name]=${pair#*=}
        case $name in probe-*) probes+=("$name") ;; *) names+=("$name") ;; esac
    done
    crowd_pid= members=()
    end_crowd() {
        [ -n "$crowd_pid" ] || return 0
        exec 4>&-
        kill -TERM "$crowd_pid" 2>/dev/null || true
        wait "$crowd_pid" 2>/dev/null || true
        crowd_pid=
        # Every member ends with the crowd process; one still there is the
        # run's fault, and said.
        local pid left=0
        for pid in "${members[@]}"; do
            [ -e "/proc/$pid" ] && [ "$(readlink "/proc/$pid/exe")" = "$CROWD" ] && left=$((left + 1))
        done
        members=()
        [ "$left" -eq 0 ] || { echo "the crowd left $left processes behind" >&2; exit 1; }
    }
    crowd_ready() {
        grep -q '^ready' "$work/crowd.out" && return 0
        gone "$crowd_pid" && { echo "no crowd of $crowd" >&2; exit 1; }
        return 1
    }
    at_exit end_crowd
    trap 'exit 130' INT TERM HUP
    # The port for the plain user too.
    chmod 666 "$test_port"
    for user in $users; do
        as=() owner=
        home=$shared/home-$user
        mkdir -p "$home"
        if [ "$user" = plain ] && [ "$(id -u)" -eq 0 ]; then
            owner=65534:65534
            chown "$owner" "$home"
            as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
        fi
        as+=(env HOME="$home" XDG_CACHE_HOME="$home/.cache" XDG_CONFIG_HOME="$home/.config")
        for crowd in $crowds; do
            crowd_dir=$shared/crowd-$user-$crowd
            mkdir "$crowd_dir"
            [ -z "$owner" ] || chown "$owner" "$crowd_dir"
            mkfifo "$work/crowd.in"
            "${as[@]}" "$CROWD" "$crowd" "$files_each" "$crowd_dir" <"$work/crowd.in" >"$work/crowd.out" &
            crowd_pid=$!
            exec 4>"$work/crowd.in"
            rm "$work/crowd.in"
            # Thousands of processes of a hundred files each take a while
            # to start on a busy machine; one that ended will not be ready.
            WAIT_PAUSE=0.25 wait_until 300 crowd_ready || { echo "no crowd of $crowd in 300 s" >&2; exit 1; }
            read -r -a members <"/proc/$crowd_pid/task/$crowd_pid/children" || true
            for cpus in $cpu_sets; do
                pin=()
                [ "$cpus" = all ] || pin=(taskset -c "$cpus")
                # What the program can see, as the user it runs as.
                seen=$("${as[@]}" "$CROWD" --count)
                # A start each first, so that the measured ones find the
                # files cached and the crowd's descriptors looked at once.
                for name in "${names[@]}"; do "${as[@]}" "${pin[@]}" "$CLOCK" "${path[$name]}" >/dev/null; done
                for round in $(seq "$rounds"); do
                    for name in $(printf '%s\n' "${names[@]}" | shuf); do
                        echo "start $user $cpus $crowd $round $name $seen $("${as[@]}" "${pin[@]}" "$CLOCK" "${path[$name]}")" >>"$out"
                        sleep 0.2
                    done
                done
                for round in $(seq "$rounds"); do
                    for name in $(printf '%s\n' "${probes[@]}" | shuf); do
                        began=$(date +%s%N)
                        said=$("${as[@]}" "${pin[@]}" "${path[$name]}" open)
                        ended=$(date +%s%N)
                        [ "$said" = opened ] || { echo "${path[$name]} open said: $said" >&2; exit 1; }
                        echo "connect $user $cpus $crowd $round ${name#probe-} $(((ended - began) / 1000))" >>"$out"
                    done
                done
                echo "done: $user, processors $cpus, crowd $crowd" >&2
            done
            end_crowd
        done
    done
    exit 0
fi

rounds=9 crowds="0 1000 3000" files_each=128 cpu_sets="all 0,1" users= previous= build=build/test
while [ $# -gt 0 ]; do
    case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --crowds) crowds=$2; shift 2 ;;
    --files-each) files_each=$2; shift 2 ;;
    --cpus) cpu_sets=$2; shift 2 ;;
    --users) users=$2; shift 2 ;;
    --previous) previous=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) echo "usage: bench/holder_startup.sh [--rounds N] [--crowds LIST] [--files-each F] [--cpus LIST] [--users LIST] [--previous REV] [--build DIR]" >&2; exit 2 ;;
    esac
done
cd "$root"
if [ -z "$users" ]; then
    users=plain
    [ "$(id -u)" -eq 0 ] && users="root plain"
fi
for file in app/tessal bench/bare_frame bench/window_clock bench/crowd tests/tools/pty_peer \
    tests/tools/port_probe; do
    [ -x "$build/$file" ] || { echo "no $build/$file: build with scripts/test unit first" >&2; exit 1; }
done
full=$(cd "$build" && pwd)
export CLOCK=$full/bench/window_clock CROWD=$full/bench/crowd

. "$root/scripts/lib/prelude.sh"
# The plain user's home and the crowd's folders lie in here.
chmod 755 "$work"
. "$here/lib.sh"
at_exit stop_display

programs=("tessal=$full/app/tessal" "floor=$full/bench/bare_frame" "probe-tessal=$full/tests/tools/port_probe")
if [ -n "$previous" ]; then
    before=$(cd "$(previous_build "$previous" "$work" app/tessal tests/tools/port_probe)" && pwd)
    programs+=("previous=$before/app/tessal" "probe-previous=$before/tests/tools/port_probe")
fi

start_display "$work"

results=$full/holder_startup.txt
rm -f "$results"
echo "$(nproc) processors; load before: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
tests/e2e/run_on_test_port.sh "$build/tests/tools/pty_peer" "$here/holder_startup.sh" --inner \
    "$results" "$rounds" "$crowds" "$files_each" "$cpu_sets" "$users" "$work" "${programs[@]}" >&2
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
python3 - "$results" "$(nproc)" <<'EOF'
import statistics, sys
from collections import defaultdict

start = defaultdict(lambda: defaultdict(dict))  # case -> round -> name -> (map, frame)
connect = defaultdict(lambda: defaultdict(list))  # case -> name -> ms
seen = {}
for line in open(sys.argv[1]):
    f = line.split()
    case = (f[1], f[2], int(f[3]))
    if f[0] == "start":
        seen[case] = (int(f[6]), int(f[7]))
        start[case][int(f[4])][f[5]] = (float(f[8]), float(f[9]))
    else:
        connect[case][f[5]].append(int(f[6]) / 1000)

def spread(values):
    return "%.2f %.2f %.2f" % (min(values), statistics.median(values), max(values))

print("%s processors; start-up ratios to the frame are min median max over the rounds" % sys.argv[2])
print("%-6s %-5s %5s %6s %7s %-9s %8s %-16s %-16s %s" % (
    "user", "cpus", "crowd", "procs", "files", "program", "map", "map / floor", "frame / floor",
    "connect: port_probe open, median (max)"))
for case in start:
    rounds = list(start[case].values())
    for name in sorted({n for r in rounds for n in r}, key=lambda n: (n == "floor", n)):
        m = statistics.median(r[name][0] for r in rounds)
        ratios = "" if name == "floor" else "%-16s %-16s" % (
            spread([r[name][0] / r["floor"][0] for r in rounds]),
            spread([r[name][1] / r["floor"][1] for r in rounds]))
        c = connect[case].get(name)
        probe = "%.0f ms (%.0f)" % (statistics.median(c), max(c)) if c else ""
        print("%-6s %-5s %5d %6d %7d %-9s %5.0f ms %-33s %s" % (
            case[0], case[1], case[2], seen[case][0], seen[case][1], name, m, ratios, probe))
EOF
