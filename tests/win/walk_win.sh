#!/usr/bin/env bash
# The Windows program as a user meets it on a port, under Wine, driven by
# keyboard (run inside run_wine_tests.sh, on the test's X display):
#   walk_win.sh <tessal.exe> <read_field.exe>
# Started as its readme says, with standard output going to a file
# ("tessal.exe > tessal.log" in a command prompt). COM4 and COM7 are
# listed; while COM7's device has gone, Connect fails and the file already holds
# the reason; once it is back, Connect shows "7"; "café€" goes out in the
# system's ANSI code page (Windows-1252, Wine's default for English), and
# a message with a character outside it is not sent and says so; the
# far end's bytes in that code page show as their characters; Alt+F4 ends
# the program with exit code 0.
#
# Windows does not take the focus into a read-only field from the keyboard,
# so the received field is read as a screen reader reads it (read_field).
set -u
. "$(dirname "$0")/../../scripts/lib/prelude.sh"
. "$support/keyboard.sh"
. "$support/far_end.sh"
. "$support/close_window.sh"
SELECT_ALL="Home shift+End"
exe=$(realpath "$1")
reader=$(realpath "$2")
com7=$WINEPREFIX/dosdevices/com7
com7_target=$(readlink "$com7")
at_exit 'ln -sfn "$com7_target" "$com7"'
cp "$exe" "$work/tessal.exe"
log=$work/tessal.log

fail() {
    echo "FAIL: $*"
    echo "--- tessal.log:"
    cat "$log" 2>/dev/null
    # The wrapper's end leaves the Windows program running: end it too, so
    # that no window of it is left for the tests after this one.
    kill "$pid" 2>/dev/null
    wine taskkill /f /im tessal.exe >/dev/null 2>&1
    exit 1
}

map_keys eacute EuroSign Greek_OMEGA || exit 1
# The serial cases before this one wrote to COM7 too.
far_end_forget 1
# Wine's drive Z: is the Unix root.
folder=Z:$(echo "$work" | tr / '\\')
wine cmd /c "cd /d $folder && tessal.exe > tessal.log" >"$work/wine.log" 2>&1 &
pid=$!
window=$(wait_for_wine_window)
[ -n "$window" ] || fail "no window shown"
xdotool windowfocus --sync "$window"
sleep 0.5

# The port list takes the focus first; Down steps through its entries.
# COM7's device goes away after start-up, as an unplugged adapter's does.
ln -sfn "$work/unplugged" "$com7"
press Down
[ "$(copy_field)" = "$(printf COM4 | to_hex)" ] || fail "COM4 is not listed first"
press Down
[ "$(copy_field)" = "$(printf COM7 | to_hex)" ] || fail "COM7 is not listed second"

press Tab space
# Windows refuses the open; Wine opens the name still and then fails to
# set the line, so either line says why.
says_why() {
    tr -d '\r' <"$log" | grep -qxE "unable to open comport|unable to set comport cfg settings"
}
wait_until "$patience" says_why || fail "the failed open's line is not in tessal.log while the program runs"
gone "$pid" && fail "the program ended"
ln -sfn "$com7_target" "$com7"
press space

press Tab
type_into_field "café€" || fail "the message box does not hold what was typed"
press Tab space
wait_received 1 636166e980 || fail "Send did not deliver café€ in Windows-1252"
# Omega is outside the code page: nothing goes out, and the log says why.
press shift+Tab
type_into_field "Ωmega" || fail "the message box does not hold what was typed"
press Tab space
sleep 0.5
[ "$(far_end_received 1)" = 636166e980 ] || fail "a message outside the code page sent bytes"
tr -d '\r' <"$log" | grep -qx "unable to encode message" ||
    fail "no line in tessal.log says that the message was not sent"

# The received field's text without its line ends, in hex.
received() {
    wine "$reader" | to_hex | without_line_ends
}
FIELD_READER=received

wait_field_shows 37 "Connect" || fail "Connect did not show 7"
far_end send 1 e9 || fail "the far end cannot send"
wait_field_shows 37c3a9 "a byte of the code page" || fail "e9 did not show as é"
far_end send 1 418042 || fail "the far end cannot send"
wait_field_shows 37c3a941e282ac42 "the euro sign" || fail "A, 80, B did not show as A€B"

xdotool windowfocus --sync "$window"
close_with_alt_f4 "$pid" "$window" "$log" || exit 1
echo "ok: listed, refused while gone, connected, sent and received in Windows-1252, an unsendable message refused, the lines in tessal.log, closed with exit code 0"
