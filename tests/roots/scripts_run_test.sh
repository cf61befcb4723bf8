#!/usr/bin/env bash
# The README's first command on a fresh machine: in a clean clone of the
# commit, `scripts/run` builds the program and starts it; its window shows
# on the test's X display, and Alt+F4 ends it with exit code 0.
#   scripts_run_test.sh <source folder>
# Run in a clean root (scripts/lib/clean-root run), under xvfb-run.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/close_window.sh"
. "$here/../support/keyboard.sh"
. "$here/../support/own_home.sh"
source=$1
work=$(mktemp -d)
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
pid=
own_home "$work/home"
git clone -q --no-local "$source" "$work/tessal" || { echo "FAIL: cannot clone $source"; exit 1; }
git -C "$work/tessal" checkout -q --detach "$(git -C "$source" rev-parse HEAD)"
log=$work/run.log
(cd "$work/tessal" && exec scripts/run) >"$log" 2>&1 &
pid=$!
# The build comes first: up to ten minutes for it, then the window.
window=
for _ in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || break
    window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
    [ -z "$window" ] || break
    sleep 1
done
if [ -z "$window" ]; then
    echo "FAIL: scripts/run showed no window:"
    tail -n 30 "$log"
    exit 1
fi
close_with_alt_f4 "$pid" "$window" "$log" || exit 1
pid=
echo "ok: scripts/run built the program in a fresh clone and started it; Alt+F4 ended it with exit code 0"
