# Sourced by keyboard.sh (after the prelude) on a Wayland compositor of the
# tests' own (wayland_session.sh exports TESSAL_WAYLAND_INPUT): the same
# helpers, with the keys from the compositor's one virtual keyboard
# (wayland_input), the clipboard read through the compositor (wl-paste),
# and windows found, focused and looked at in the compositor's window tree
# (swaymsg), where a window's id is its container's.

# wayland_input <command> ...: has the keyboard or the pointer carry out one
# command (see tests/tools/wayland_input.cpp); fails, saying why, when it
# could not or did not answer within 10 s.
wayland_answers() { grep -c -e '^done$' -e '^error: ' "$TESSAL_WAYLAND_ANSWERS"; }
answered_after() { [ "$(wayland_answers)" -gt "$1" ]; }
wayland_input() {
    local before answer
    before=$(wayland_answers)
    # A keyboard that has gone would leave the write waiting for a reader.
    timeout 10 bash -c 'echo "$1" >"$2"' _ "$*" "$TESSAL_WAYLAND_INPUT" ||
        { echo "FAIL: the keyboard is gone"; return 1; }
    WAIT_PAUSE=0.02 wait_until 10 answered_after "$before" || { echo "FAIL: the keyboard did not $*"; return 1; }
    answer=$(grep -e '^done$' -e '^error: ' "$TESSAL_WAYLAND_ANSWERS" | tail -n 1)
    [ "$answer" = done ] || { echo "FAIL: the keyboard could not $*: ${answer#error: }"; return 1; }
}

# The keyboard's answer comes once the compositor has handled its
# requests, after which the keys are the program's to read (input_taken,
# keyboard.sh, then waits for it to have read them).
focused_pid() {
    wayland_tree "map(select(.focused)) | first | .pid // empty"
}

press() {
    local key
    for key in "$@"; do
        wayland_input key "$key" || return 1
        input_taken || return 1
    done
}

# The keyboard's keymap is made again with the keysyms on keys of their
# own; as on X11, only before the program starts (a keymap that changes
# under a GTK program makes it miss accelerators).
map_keys() {
    wayland_input map "$@"
}

type_text() {
    wayland_input type "$1" && input_taken
}

select_all() {
    # shellcheck disable=SC2086
    wayland_input key ${SELECT_ALL:-ctrl+a} "$@"
}

copy_field() {
    select_all ctrl+c >/dev/null
    input_taken >/dev/null
    wl-paste --no-newline --type 'text/plain;charset=utf-8' 2>/dev/null | to_hex
}

# wayland_tree <jq filter>: the filter applied to every window of the tree.
wayland_tree() {
    swaymsg -t get_tree 2>/dev/null |
        jq -r "[.. | objects | select(.type == \"con\" or .type == \"floating_con\") |
                select(.pid != null)] | $1"
}

# A window of the process's, once it shows one, or the end of the process.
wayland_window_or_end() {
    found_window=$(wayland_tree "map(select(.pid == $1 and .visible)) | first | .id // empty")
    [ -n "$found_window" ] || gone "$1"
}
wait_for_window() {
    found_window=""
    wait_until 60 wayland_window_or_end "$1" || true
    echo "$found_window"
}

focused() { [ "$(wayland_tree "map(select(.id == $1)) | first | .focused")" = true ]; }
focus_window() {
    swaymsg "[con_id=$1] focus" >/dev/null 2>&1 || return 1
    wait_until 5 focused "$1" && input_taken
}

# popups_drawn <log>: how many pop-ups (menus, drop-down lists, tooltips)
# a program's own protocol log (WAYLAND_DEBUG=client, its standard error)
# shows drawn: each a surface given a pop-up's role, whose configure the
# program acknowledged and then answered with a frame at its geometry.
popups_drawn() {
    awk 'match($0, / -> xdg_surface[@#][0-9]+\.[a-z_]+\(/) {
             split(substr($0, RSTART + 4, RLENGTH - 5), call, ".")
             surface = call[1]
             if (call[2] == "get_popup") state[surface] = "asked"
             else if (call[2] == "ack_configure" && state[surface] == "asked") state[surface] = "acked"
             else if (call[2] == "set_window_geometry" && state[surface] == "acked") {
                 drawn++
                 state[surface] = ""
             }
         }
         END { print drawn + 0 }' "$1"
}

# popup_opens <log> <command ...>: runs the command (a key, the pointer's
# move), after which the program must have drawn one pop-up more than
# before and taken what came since; fails once the prelude's patience has
# gone by without that.
more_popups_drawn() { [ "$(popups_drawn "$1")" -gt "$2" ]; }
popup_opens() {
    local log=$1 before
    shift
    before=$(popups_drawn "$log")
    "$@" || return 1
    wait_until "$patience" more_popups_drawn "$log" "$before" && input_taken
}

window_shown() {
    [ "$(wayland_tree "map(select(.id == $1)) | first | .visible")" = true ]
}
