#!/usr/bin/env bash
# The README's first command on a fresh machine: in a clean clone of the
# commit, `scripts/run` builds the program and starts it; its window shows
# on the test's X display, and Alt+F4 ends it with exit code 0.
#   scripts_run_test.sh <source folder>
# Run in a clean root (scripts/lib/clean-root run), under xvfb-run.
set -u
. "$(dirname "$0")/../../scripts/lib/prelude.sh"
. "$support/close_window.sh"
. "$support/keyboard.sh"
source=$1
pid=
at_exit '[ -z "$pid" ] || kill "$pid" 2>/dev/null'
own_home
git clone -q --no-local "$source" "$work/tessal" || { echo "FAIL: cannot clone $source"; exit 1; }
git -C "$work/tessal" checkout -q --detach "$(git -C "$source" rev-parse HEAD)"
log=$work/run.log
(cd "$work/tessal" && exec scripts/run) >"$log" 2>&1 &
pid=$!
# The build comes first: up to ten minutes for it, then the window.
found_window=
WAIT_PAUSE=1 wait_until 600 window_or_end --pid "$pid"
window=$found_window
if [ -z "$window" ]; then
    echo "FAIL: scripts/run showed no window:"
    tail -n 30 "$log"
    exit 1
fi
close_with_alt_f4 "$pid" "$window" "$log" || exit 1
pid=
echo "ok: scripts/run built the program in a fresh clone and started it; Alt+F4 ended it with exit code 0"
