#!/usr/bin/env bash
# Every way a desktop ends a program, with the port open (inside
# run_on_test_port.sh, on the test's X display):
#   endings_linux.sh <tessal> <port_probe> <close_request>
# The installed program, connected by keyboard, ended by its window's close
# button (the window manager's WM_DELETE_WINDOW), by SIGTERM (logout,
# shutdown) and by SIGHUP (its terminal closed); the serial module alone
# ended by exit() with the port open, by SIGTERM, SIGHUP and SIGINT. Each
# ends as a user expects (exit code 0 for a close, the signal's own status
# for a signal) and leaves no lock file, nor the terminal's exclusive mode:
# the port opens again at once. SIGKILL, which no process can catch, leaves
# the lock file, which the next open takes over as stale.
set -u
. "$(dirname "$0")/../../scripts/lib/prelude.sh"
. "$support/keyboard.sh"
. "$support/isolated_ports.sh"
. "$support/connected_program.sh"
. "$support/far_end.sh"
. "$support/port_holder.sh"
require_test_port || exit 1
tessal=$1
probe=$2
close_request=$3
at_exit 'kill "${pid:-}" 2>/dev/null'
failures=0
fail() {
    echo "FAIL ($1): $2"
    [ ! -s "$log" ] || { echo "--- its output:"; cat "$log"; }
    failures=$((failures + 1))
}

log=$work/log
for ending in close TERM HUP; do
    : >"$log"
    start_connected "$tessal" "$log" || { fail "tessal $ending" "$why"; kill "$pid"; continue; }
    case $ending in
    close) "$close_request" "$window"; expected=0 ;;
    *) kill -"$ending" "$pid"; expected=$((128 + $(kill -l "$ending"))) ;;
    esac
    ended "$pid" "$expected" || { fail "tessal $ending" "$why"; continue; }
    port_left_free "$probe" || { fail "tessal $ending" "$why"; continue; }
    echo "ok: tessal ended by $ending left the port free"
done

# The module alone: a background job of a script starts with SIGINT
# ignored, so each gets the default handling of every signal back.
log=$work/hold.out
for ending in exit TERM HUP INT KILL; do
    action=hold
    [ "$ending" != exit ] || action=exit
    if ! hold_module held env --default-signal "$probe" "$action" || [ ! -e "$port_lock" ]; then
        fail "module $ending" "did not hold the port with its lock file"
        let_go
        continue
    fi
    case $ending in
    exit) let_go; expected=0 ;;
    *) kill -"$ending" "$module_pid"; expected=$((128 + $(kill -l "$ending"))) ;;
    esac
    ended "$module_pid" "$expected" || { fail "module $ending" "$why"; let_go; continue; }
    let_go
    if [ "$ending" = KILL ]; then
        [ -e "$port_lock" ] || { fail "module KILL" "no lock file was left to take over"; continue; }
        described=$("$probe" describe 2>&1)
        [ "$described" = free ] || { fail "module KILL" "the stale lock still counts: $described"; continue; }
        # A UART's exclusive mode ends with its last close; a
        # pseudo-terminal's stays until its far end resets it, which takes
        # the machine's root.
        if [ "$TESSAL_PEER_HANGUP" != 1 ]; then
            rm -f "$port_lock"
            echo "ok: the module ended by KILL left a stale lock (its take-over needs the machine's root)"
            continue
        fi
        far_end reset 0 || { fail "module KILL" "the far end cannot reset the port"; continue; }
        opened=$("$probe" open 2>&1)
        [ "$opened" = opened ] || { fail "module KILL" "the stale lock was not taken over: $opened"; continue; }
    fi
    port_left_free "$probe" || { fail "module $ending" "$why"; continue; }
    echo "ok: the module ended by $ending left the port free"
done
[ $failures -eq 0 ]
