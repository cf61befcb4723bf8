#!/usr/bin/env bash
# The installed program's window on the Wayland compositor, as a user
# there meets it, driven by keyboard and pointer (inside run_on_test_port.sh,
# inside on_wayland.sh):
#   window_wayland.sh <tessal>
# - start-up: a native xdg_shell window whose app_id is the desktop entry's
#   ID, org.tessal.Tessal, with an empty title; it asks for its natural size
#   as its smallest, cannot be made smaller and widens when made larger;
# - the port list's pop-up (COM1 chosen by keyboard), its tooltip under the
#   pointer, and the menus open as pop-ups placed by the compositor relative
#   to the window (each an xdg_popup whose parent is the window's surface);
# - About by F1 and by Help > About: a box "Welcome to..." whose parent is
#   the window, closed by Return;
# - Connect makes the port's lock file; File > Quit, chosen by keyboard,
#   ends the program with status 0 and takes the lock file away;
# - nothing of GTK, GDK or GLib warns on standard error the whole time.
# What the program asks of the compositor is read from its own protocol
# log (WAYLAND_DEBUG).
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/lib/prelude.sh"
. "$support/keyboard.sh"
. "$support/isolated_ports.sh"
require_test_port || exit 1
tessal=$1
at_exit 'kill "${pid:-}" 2>/dev/null'
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The protocol log's lines start with a time in brackets; the rest of
# standard error is the program's and the toolkit's own. The log names an
# object as interface@id up to Debian 12's libwayland and interface#id
# from Debian 13's.
messages() { grep -v '^\[' "$work/stderr"; }
requests() { grep -o ' -> .*' "$work/stderr"; }

# the frame's xdg_surface, and each pop-up's parent
frame_surface() {
    requests | sed -n 's/^ -> \(xdg_surface[@#][0-9]*\)\.get_toplevel(.*/\1/p' | head -n 1
}
popup_parents() {
    requests | sed -n 's/^ -> xdg_surface[@#][0-9]*\.get_popup(new id xdg_popup[@#][0-9]*, \([^,]*\),.*/\1/p'
}

# window_named <name>: the id of the program's window of that title.
window_named() {
    wayland_tree "map(select(.pid == $pid and .name == \"$1\" and .visible)) | first | .id // empty"
}

# opened <what> <command ...>: runs the command, after which the program
# must have drawn one more pop-up than before (popup_opens, keyboard.sh).
opened() {
    local what=$1
    shift
    popup_opens "$work/stderr" "$@" || { fail "$what opened no pop-up"; return 1; }
}

# answered_since <line>: the program has acknowledged a configure of its
# window that came after that line of its log, and drawn a frame after it
# (the frame says the window's geometry).
answered_since() {
    tail -n +"$(($1 + 1))" "$work/stderr" | sed -n "/ -> $surface\.ack_configure(/,\$ p" |
        grep -q " -> $surface\.set_window_geometry("
}

# about_box <how>: the About box is up, the window its parent, and Return
# closes it.
about_shown() { [ -n "$(window_named "Welcome to...")" ]; }
about_gone() { ! about_shown; }
about_box() {
    wait_until "$patience" about_shown || { fail "$1 showed no About box"; return 1; }
    requests | grep -q "^ -> xdg_toplevel[@#][0-9]*\.set_parent(xdg_toplevel[@#]$frame_toplevel)" ||
        fail "the About box ($1) has no parent: the compositor cannot place it over the window"
    press Return
    wait_until "$patience" about_gone || { fail "Return did not close the About box ($1)"; return 1; }
    focus_window "$window"
}

WAYLAND_DEBUG=client "$tessal" >"$work/stdout" 2>"$work/stderr" &
pid=$!
window=$(wait_for_window "$pid")
[ -n "$window" ] || { echo "FAIL: no window shown"; messages; exit 1; }
focus_window "$window" || fail "the window does not take the focus"

# Start-up and layout.
IFS='|' read -r shell app_id title width height < <(wayland_tree \
    "map(select(.id == $window)) | first |
     \"\\(.shell)|\\(.app_id)|\\(.name)|\\(.window_rect.width)|\\(.window_rect.height)\"")
[ "$shell" = xdg_shell ] || fail "the window is $shell, not a native xdg_shell window"
[ "$app_id" = org.tessal.Tessal ] ||
    fail "the window's app_id is '$app_id', not the desktop entry's ID org.tessal.Tessal"
[ "$title" = "" ] || fail "the window has the title '$title'"
read -r min_width min_height < <(requests | sed -n 's/^ -> xdg_toplevel[@#][0-9]*\.set_min_size(\([0-9]*\), \([0-9]*\))$/\1 \2/p' | tail -n 1)
[ "${min_width:-0}" -gt 0 ] && [ "$width" = "$min_width" ] && [ "$height" = "$min_height" ] ||
    fail "the window shows at ${width}x$height, not at its smallest size, ${min_width:-none}x${min_height:-none}"
frame_toplevel=$(requests | sed -n 's/^ -> xdg_surface[@#][0-9]*\.get_toplevel(new id xdg_toplevel[@#]\([0-9]*\))$/\1/p' | head -n 1)
# The size the window last drew itself at, whatever the compositor asked.
size() {
    requests | sed -n 's/^ -> xdg_surface[@#][0-9]*\.set_window_geometry([0-9-]*, [0-9-]*, \([0-9]*\), \([0-9]*\))$/\1x\2/p' |
        tail -n 1
}
surface=$(frame_surface)
lines=$(wc -l <"$work/stderr")
swaymsg "[con_id=$window] resize set width 100 px height 60 px" >/dev/null
wait_until "$patience" answered_since "$lines" || fail "the window did not answer being made smaller"
[ "$(size)" = "${width}x$height" ] || fail "made smaller, the window shows at $(size), below ${width}x$height"
swaymsg "[con_id=$window] resize set width $((width + 200)) px height $height px" >/dev/null
wait_for_value "$((width + 200))x$height" "$patience" size || fail "made wider, the window shows at $got"
swaymsg "[con_id=$window] resize set width $width px height $height px" >/dev/null
echo "ok: start-up: a native window, app_id $app_id, no title, ${width}x$height at its smallest"

# The port list by keyboard, then Connect.
opened "the port list's Alt+Down" choose_first_port || fail "COM1 is not listed first"
press Tab Tab space
wait_for_value "$pid" "$patience" lock_owner ||
    fail "Connect made no lock file of the program's own"

# The tooltip, under the pointer, over the port list: a step onto the
# list's field and a step within it, as GTK waits for the pointer to rest.
read -r x y < <(wayland_tree "map(select(.id == $window)) | first | \"\\(.rect.x) \\(.rect.y)\"")
tip() { wayland_input move $((x + 40)) $((y + 45)) && input_taken && wayland_input move $((x + 42)) $((y + 46)); }
opened "the pointer over the port list" tip && echo "ok: the tooltip shows under the pointer"
# Away from the window as a hand moves a pointer, in steps over the
# controls: GTK 3.24 on Wayland, when the pointer leaves the window in one
# jump straight from a control with a tooltip, tries the tooltip again under
# the next menu and warns (on a plain GTK program too). Each step once the
# program has taken the one before, so that it sees every one.
for step in 1 2 3 4 5 6 7 8; do
    wayland_input move $((x + 42 + step * width / 6)) $((y + 46 + step * height / 6)) >/dev/null
    input_taken
done
focus_window "$window"

press F1
about_box "F1"
opened "F10" press F10
opened "Right, in the menus" press Right
press Down Return
about_box "Help > About"
echo "ok: About by F1 and by Help > About, each over the window, closed by Return"

every=$(popup_parents | sort -u | tr '\n' ' ')
[ "$every" = "$(frame_surface) " ] ||
    fail "pop-ups placed relative to $every, not all to the window's surface $(frame_surface)"

# File > Quit, by keyboard.
opened "F10 again" press F10
press Down Return
if ! wait_until "$patience" gone "$pid"; then
    fail "File > Quit did not end the program"
else
    wait "$pid"
    code=$?
    [ $code -eq 0 ] || fail "File > Quit ended the program with status $code"
    [ ! -e "$port_lock" ] || fail "the lock file is left behind after File > Quit"
fi
pid=

if messages | grep -E '(Gtk|Gdk|GLib|GLib-GObject|GLib-GIO)-(WARNING|CRITICAL|Message)'; then
    fail "GTK warned on standard error (above)"
fi
[ $failures -eq 0 ] || { echo "--- the program's standard output:"; cat "$work/stdout"; exit 1; }
echo "ok: pop-ups placed relative to the window, File > Quit with status 0 and the lock file gone, no GTK warning"
