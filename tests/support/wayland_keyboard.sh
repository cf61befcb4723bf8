# Sourced by keyboard.sh on a Wayland compositor of the tests' own
# (wayland_session.sh exports TESSAL_WAYLAND_INPUT): the same helpers, with
# the keys from the compositor's one virtual keyboard (wayland_input), the
# clipboard read through the compositor (wl-paste), and windows found,
# focused and looked at in the compositor's window tree (swaymsg), where a
# window's id is its container's.

# wayland_input <command> ...: has the keyboard or the pointer carry out one
# command (see tests/tools/wayland_input.cpp); fails, saying why, when it
# could not or did not answer within 10 s.
wayland_input() {
    local before answer tries=0
    before=$(grep -c -e '^done$' -e '^error: ' "$TESSAL_WAYLAND_ANSWERS")
    # A keyboard that has gone would leave the write waiting for a reader.
    timeout 10 bash -c 'echo "$1" >"$2"' _ "$*" "$TESSAL_WAYLAND_INPUT" ||
        { echo "FAIL: the keyboard is gone"; return 1; }
    while [ "$(grep -c -e '^done$' -e '^error: ' "$TESSAL_WAYLAND_ANSWERS")" -le "$before" ]; do
        tries=$((tries + 1))
        [ $tries -lt 500 ] || { echo "FAIL: the keyboard did not $*"; return 1; }
        sleep 0.02
    done
    answer=$(grep -e '^done$' -e '^error: ' "$TESSAL_WAYLAND_ANSWERS" | tail -n 1)
    [ "$answer" = done ] || { echo "FAIL: the keyboard could not $*: ${answer#error: }"; return 1; }
}

press() {
    local key
    for key in "$@"; do
        wayland_input key "$key" || return 1
        sleep 0.15
    done
}

# The keyboard's keymap is made again with the keysyms on keys of their
# own; as on X11, only before the program starts (a keymap that changes
# under a GTK program makes it miss accelerators).
map_keys() {
    wayland_input map "$@"
}

type_text() {
    wayland_input type "$1"
    sleep 0.15
}

select_all() {
    # shellcheck disable=SC2086
    wayland_input key ${SELECT_ALL:-ctrl+a} "$@"
}

copy_field() {
    select_all ctrl+c >/dev/null
    sleep 0.15
    wl-paste --no-newline --type 'text/plain;charset=utf-8' 2>/dev/null | to_hex
}

# wayland_tree <jq filter>: the filter applied to every window of the tree.
wayland_tree() {
    swaymsg -t get_tree 2>/dev/null |
        jq -r "[.. | objects | select(.type == \"con\" or .type == \"floating_con\") |
                select(.pid != null)] | $1"
}

wait_for_window() {
    local window="" tries=0
    while [ -z "$window" ] && [ $tries -lt 300 ] && kill -0 "$1" 2>/dev/null; do
        window=$(wayland_tree "map(select(.pid == $1 and .visible)) | first | .id // empty")
        [ -n "$window" ] || sleep 0.1
        tries=$((tries + 1))
    done
    echo "$window"
}

focus_window() {
    local tries=0
    swaymsg "[con_id=$1] focus" >/dev/null 2>&1 || return 1
    until [ "$(wayland_tree "map(select(.id == $1)) | first | .focused")" = true ]; do
        tries=$((tries + 1))
        [ $tries -lt 50 ] || return 1
        sleep 0.1
    done
}

window_shown() {
    [ "$(wayland_tree "map(select(.id == $1)) | first | .visible")" = true ]
}
