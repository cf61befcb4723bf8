#!/usr/bin/env bash
# The installed program as a user meets it on a port, driven by keyboard
# only (run inside run_on_test_port.sh, on the test's X display):
#   walk_linux.sh <tessal> <LANG value, or "unset" for none at all>
# COM1 is listed; while another program holds the port, Connect fails and
# the program's standard output, a file, already holds the reason; once the
# port is free, Connect shows "1"; "café" goes out as its UTF-8 bytes; the
# far end's UTF-8 shows as text and an invalid byte as U+FFFD; while
# connected, /run/lock holds the program's lock file; Alt+F4 ends the
# program with exit code 0 and leaves no lock file. A plain C locale counts
# as UTF-8.
set -u
. "$(dirname "$0")/../../scripts/lib/prelude.sh"
. "$support/keyboard.sh"
. "$support/far_end.sh"
. "$support/close_window.sh"
. "$support/isolated_ports.sh"
require_test_port || exit 1
binary=$1
lang=$2
log=$work/log
locale=(env -u LC_ALL -u LC_CTYPE -u LANGUAGE -u LANG)
[ "$lang" = unset ] || locale+=("LANG=$lang")

fail() {
    echo "FAIL ($lang): $*"
    echo "--- the program's standard output and error:"
    cat "$log"
    kill "$pid" 2>/dev/null
    exit 1
}

map_keys eacute || exit 1
"${locale[@]}" "$binary" >"$log" 2>&1 &
pid=$!
window=$(wait_for_window "$pid")
[ -n "$window" ] || fail "no window shown"
focus_window "$window"
sleep 0.3

choose_first_port || fail "COM1 is not listed first"

# From the list's field, past its drop-down button, to Connect.
press Tab Tab
far_end hold 0 || fail "the far end cannot hold the port"
press space
# The press reaches the program in its own time on a loaded machine, and
# Connect first looks at who holds the port, which takes a while on a
# machine with many processes; the line must come while it runs.
wait_until "$patience" grep -qx "unable to open comport" "$log" ||
    fail "the refused open's line is not in standard output while the program runs"
gone "$pid" && fail "the program ended"
far_end release 0 || fail "the far end cannot release the port"
press space

# To the message box, whose text is all selected on entry, then Send.
press Tab
type_into_field "café" || fail "the message box does not hold what was typed"
press Tab space
wait_received 0 636166c3a9 || fail "Send did not deliver café in UTF-8"
# The port carries the mark that other terminal programs look for.
[ "$(lock_owner)" = "$pid" ] || fail "no lock file of the program's own for $test_port while connected"

# To the received field.
press Tab
wait_field_shows 31 "Connect" || fail "Connect did not show 1"
far_end send 0 41c3a942 || fail "the far end cannot send"
wait_field_shows 3141c3a942 "UTF-8 from the far end" || fail "AéB did not show"
far_end send 0 ff || fail "the far end cannot send"
wait_field_shows 3141c3a942efbfbd "an invalid byte" || fail "an invalid byte did not show as U+FFFD"

close_with_alt_f4 "$pid" "$window" "$log" || exit 1
[ ! -e "$port_lock" ] || fail "the lock file is left behind after Quit"
echo "ok ($lang): listed, refused while held, connected (with its lock file), sent and received in UTF-8, closed with exit code 0 and the lock file gone"
