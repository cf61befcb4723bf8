#!/usr/bin/env bash
# The Windows program as a screen reader reads it, through the system's
# accessibility API, under Wine on the test's X display (run inside
# run_wine_tests.sh):
#   accessible_win.sh <tessal.exe> <read_names.exe>
# Each control, in the window's order, has its role and its name: the
# frame "Tessal" (its title stays empty), the panel no name (not its
# internal window name), the port list "Port", the buttons their texts,
# the message field "Message" and the received field its label's text.
# Alt+F4 then ends the program with exit code 0.
set -u
. "$(dirname "$0")/../../scripts/lib/prelude.sh"
. "$support/keyboard.sh"
. "$support/close_window.sh"
exe=$1
reader=$2
log=$work/log

# <classes>|<role on Windows>|<names>: the window, then its panel and the
# panel's controls; a name may be any of those given, split by "/".
expected=(
    "frame|client|Tessal"
    "wxWindowNR|client|"
    "wxWindowNR>ComboBox|combo box|Port"
    "wxWindowNR>Button|push button|Connect"
    "wxWindowNR>Edit|editable text|Message"
    "wxWindowNR>Button|push button|Send"
    "wxWindowNR>Static|text|Received:"
    "wxWindowNR>Edit|editable text|Received:/Received"
)
# Wine's system objects give fewer roles than Windows': a combo box, a
# button and a label are each a plain client area there, and an edit
# control is "text".
wine_role() {
    case $1 in
    "combo box" | "push button" | text) echo client ;;
    "editable text") echo text ;;
    *) echo "$1" ;;
    esac
}

fail() {
    echo "FAIL: $*"
    echo "--- what the screen reader reads:"
    printf '%s\n' "$names"
    kill "$pid" 2>/dev/null
    wine taskkill /f /im tessal.exe >/dev/null 2>&1
    exit 1
}

wine "$exe" >"$log" 2>&1 &
pid=$!
window=$(wait_for_wine_window)
names=""
[ -n "$window" ] || fail "no window shown"
# The controls exist before the window is shown; the names are asked until
# the window answers for all of them.
all_named() {
    names=$(wine "$reader" 2>/dev/null | tr -d '\r')
    [ "$(grep -c '^wxWindowNR>' <<<"$names")" -ge 7 ]
}
wait_until 10 all_named
# The window and its panel's own controls, in order; the port list's inner
# edit field and the status bar are the system's own.
mapfile -t read_out < <(grep -E '^(frame|wxWindowNR|wxWindowNR>[A-Za-z0-9_]+)'$'\t' <<<"$names")
[ ${#read_out[@]} -eq ${#expected[@]} ] ||
    fail "${#read_out[@]} windows read, not the ${#expected[@]} of the layout"
problems=()
for i in "${!expected[@]}"; do
    IFS='|' read -r classes role names_wanted <<<"${expected[$i]}"
    IFS=$'\t' read -r got_classes got_role got_name _ <<<"${read_out[$i]}"
    what="${classes##*>} '${names_wanted%%/*}'"
    [ "$classes" != wxWindowNR ] || what=panel
    [ "$got_classes" = "$classes" ] || fail "window $i is a $got_classes, not a $classes"
    if [ "$got_role" != "$role" ]; then
        if [ "$got_role" = "$(wine_role "$role")" ]; then
            echo "[wine] the $what is a $got_role, where Windows says $role"
        else
            problems+=("the $what has the role $got_role, not $role")
        fi
    fi
    ok=false
    IFS=/ read -r -a wanted <<<"$names_wanted"
    [ ${#wanted[@]} -gt 0 ] || wanted=("")
    for name in "${wanted[@]}"; do [ "$got_name" = "$name" ] && ok=true; done
    $ok || problems+=("the $what is read as '$got_name'")
done
if grep -q $'\tID_' <<<"$names"; then problems+=("a window is read out as its internal name"); fi
[ -z "$(xdotool getwindowname "$window" 2>/dev/null)" ] || problems+=("the window's title is not empty")
[ ${#problems[@]} -eq 0 ] || fail "$(printf '%s; ' "${problems[@]}")"

close_with_alt_f4 "$pid" "$window" "$log" || exit 1
echo "ok: the frame, the panel and every control read with their names and roles, closed with exit code 0"
