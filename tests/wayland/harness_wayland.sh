#!/usr/bin/env bash
# Shows that each way the tests drive a window on the Wayland compositor
# works there, on a plain GTK 3 program (plain_gtk.cpp), before any test of
# the program relies on it (run inside on_wayland.sh):
#   harness_wayland.sh <plain_gtk>
# By the keyboard of scripts/lib/keyboard.sh: F1 on a menu item's
# accelerator, F10, the arrows and Return choosing a menu item, Return on the About
# box's button, Alt+Down and Return choosing a drop-down list's first entry,
# Tab and Space pressing a button, typing a letter beyond the keyboard's
# own (é) into a field and reading the field back through the clipboard,
# Alt+F4 on a menu item's accelerator; by its pointer: a tooltip shown under
# it; by the compositor: its close; through AT-SPI, in a D-Bus session of
# the test's own: a button's and a list entry's accessible actions. Each is
# seen by the program itself, which says what reached it, and nothing of
# GTK warns on standard error.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/lib/prelude.sh"
plain=$1

# A D-Bus session of the test's own, where the accessibility bus starts on
# demand as on a desktop; home and settings folders of its own.
if [ -z "${TESSAL_HARNESS_BUS:-}" ]; then
    own_home
    TESSAL_HARNESS_BUS=1 \
        env -u NO_AT_BRIDGE -u GTK_MODULES -u DBUS_SESSION_BUS_ADDRESS -u AT_SPI_BUS_ADDRESS \
        dbus-run-session -- "$0" "$@" 2>"$work/buses"
    status=$?
    [ $status -eq 0 ] || { echo "--- the buses' standard error:"; cat "$work/buses"; }
    exit $status
fi

. "$support/keyboard.sh"
. "$support/connected_program.sh"
at_exit 'kill "${pid:-}" 2>/dev/null'
out=$work/out
errors=$work/errors
: >"$errors"
failures=0
fail() {
    echo "FAIL: $*"
    echo "--- what the program saw:"
    cat "$out"
    failures=$((failures + 1))
}

# saw <count> <line>: waits for the program to have said the line <count>
# times.
said() { [ "$(grep -cx "$2" "$out")" -ge "$1" ]; }
saw() { wait_until "$patience" said "$@"; }

# The program's protocol log (WAYLAND_DEBUG) goes with its standard error,
# from which popup_opens (keyboard.sh) reads the pop-ups it drew.
start_plain() {
    : >"$out"
    WAYLAND_DEBUG=client "$plain" >"$out" 2>>"$errors" &
    pid=$!
    window=$(wait_for_window "$pid")
    [ -n "$window" ] || { fail "the plain program shows no window"; exit 1; }
    focus_window "$window" || fail "its window does not take the focus"
}

map_keys eacute || exit 1
start_plain

press F1
saw 1 about && saw 1 "dialog shown" || fail "F1 did not reach the menu item's accelerator"
press Return
saw 1 "dialog closed" || fail "Return did not press the About box's button"
focus_window "$window"

# Each menu is drawn before the next key, as a user waits to see it. A menu
# opened by keyboard has no item highlighted (in GTK 3, on X11 too): Down
# takes the first.
popup_opens "$errors" press F10 || fail "F10 opened no menu"
popup_opens "$errors" press Right || fail "Right did not open the next menu"
press Down Return
saw 2 about && saw 2 "dialog shown" || fail "F10, Right, Down and Return did not choose Help > About"
press Return
saw 2 "dialog closed" || fail "Return did not press the About box's button the second time"
focus_window "$window"

popup_opens "$errors" press alt+Down || fail "Alt+Down did not open the list"
press Return
saw 1 "chosen COM1" || fail "Alt+Down and Return did not choose the list's first entry"

press Tab Tab space
saw 1 pressed || fail "Tab, Tab and Space did not press the button"

press Tab
type_into_field "café" || fail "typing into the field, or reading it back, failed"

# The pointer over the list, then a step further: GTK asks for a tooltip
# once the pointer has moved over a widget and rested.
geometry=$(wayland_tree "map(select(.id == $window)) | first | .rect | \"\\(.x) \\(.y)\"")
read -r x y <<<"$geometry"
wayland_input move $((x + 20)) $((y + 45)) && input_taken && wayland_input move $((x + 22)) $((y + 46)) ||
    fail "the pointer does not move"
saw 1 "tooltip shown" || fail "no tooltip under the pointer"

# What the screen-reader test does: accessible actions, with no window
# shown for them.
/usr/bin/python3 - "$pid" <<'EOF' || fail "AT-SPI did not reach the program"
import sys
import time

import pyatspi

pid = int(sys.argv[1])


def walk(obj):
    yield obj
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def click(obj):
    action = obj.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == "click":
            return action.doAction(i)
    return False


end = time.monotonic() + 10
app = None
while app is None and time.monotonic() < end:
    desktop = pyatspi.Registry.getDesktop(0)
    app = next((a for a in desktop if a is not None and a.get_process_id() == pid), None)
    time.sleep(0.1)
if app is None:
    sys.exit("the program is not on the accessibility bus")
objects = list(walk(app))
button = next(o for o in objects if o.getRole() == pyatspi.ROLE_PUSH_BUTTON and o.name == "Press")
com2 = next(o for o in objects if o.getRole() == pyatspi.ROLE_MENU_ITEM and o.name == "COM2")
if not click(button) or not click(com2):
    sys.exit("an action was refused")
EOF
saw 2 pressed || fail "the button's accessible action did not press it"
saw 1 "chosen COM2" || fail "the list entry's accessible action did not choose it"

"$here/compositor_close.sh" "$window"
saw 1 "close asked" || fail "the compositor's close did not reach the program"
ended "$pid" 0 || fail "after the compositor's close, the program: $why"
pid=

start_plain
press alt+F4
saw 1 quit || fail "Alt+F4 did not reach the menu item's accelerator"
ended "$pid" 0 || fail "after Alt+F4, the program: $why"
pid=

if grep -v '^\[' "$errors" | grep -E '(Gtk|Gdk|GLib|GLib-GObject)-(WARNING|CRITICAL|Message)'; then
    fail "GTK warned on standard error"
fi
[ $failures -eq 0 ] || exit 1
echo "ok: on the plain GTK program, F1 and Alt+F4 on menu items, F10, the arrows and Return in the menus, Return in the About box, Alt+Down and Return in the list, Tab and Space, typed é read back through the clipboard, the tooltip under the pointer, AT-SPI's actions and the compositor's close all reached it"
