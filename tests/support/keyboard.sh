# Sourced by the tests that drive a whole program as a user does: keys go
# to the focused control of the program's window, and a field is read by
# selecting it all and copying it to the clipboard.
. "$(dirname "${BASH_SOURCE[0]}")/waiting.sh"

# press <key> ...: presses the keys in turn, as a user would.
press() {
    local key
    for key in "$@"; do
        LC_ALL=C.UTF-8 xdotool key --clearmodifiers "$key"
        sleep 0.15
    done
}

# map_keys <keysym> ...: puts each keysym on a key of its own, on a
# keycode the display leaves empty, so that type_text can type it. Call it
# before the program starts, on a display that keeps its keys (Xvfb resets
# them when its last client leaves, unless started with -noreset); it fails
# when a key did not take. Without it xdotool maps a missing keysym for
# the moment of each key press, and a program slow to read the press (a
# loaded machine) sees the key as it was before or after: a lost letter.
map_keys() {
    local keysym free
    for keysym in "$@"; do
        xmodmap -pke | grep -q "= $keysym " && continue
        # Not keycode 8, the lowest: the server takes no mapping for it, in
        # silence, and xdotool then maps the keysym for each press after all.
        free=$(xmodmap -pke | sed -n 's/^keycode *\([0-9]*\) = *$/\1/p' |
            awk '$1 > 8' | head -n 1)
        [ -n "$free" ] || { echo "FAIL: no free key for $keysym"; return 1; }
        xmodmap -e "keycode $free = $keysym $keysym"
        xmodmap -pke | grep -q "^keycode *$free = $keysym " ||
            { echo "FAIL: $keysym did not go on key $free"; return 1; }
    done
}

# type_text <text>: types the text into the focused control. xdotool reads
# its argument as UTF-8 whatever the program's own locale.
type_text() {
    LC_ALL=C.UTF-8 xdotool type --delay 50 "$1"
    sleep 0.15
}

# select_all [key ...]: selects the focused field's whole text, then
# presses the keys given, all in one burst: a poll tick that appends to the
# field between the selection and the next key ends the selection.
# SELECT_ALL names the keys that select: Ctrl+A on GTK; Windows' edit
# controls take Home, Shift+End.
select_all() {
    # shellcheck disable=SC2086
    LC_ALL=C.UTF-8 xdotool key --clearmodifiers --delay 1 ${SELECT_ALL:-ctrl+a} "$@"
}

# copy_field: the whole text of the focused field, as the clipboard gives
# it (UTF-8), in hex so that line feeds and odd bytes survive.
copy_field() {
    select_all ctrl+c
    sleep 0.15
    xclip -o -selection clipboard -t UTF8_STRING 2>/dev/null | to_hex
}

# type_into_field <text>: types the text into the focused field, in place
# of what it holds, until the field holds exactly that text; up to three
# tries of 5 s each. A letter that is not on the keyboard can still go
# missing on a loaded machine (xdotool and the program may see the key map
# at different moments), which is the typist's fault, not the program's.
type_into_field() {
    local want try
    want=$(printf '%s' "$1" | to_hex)
    for try in 1 2 3; do
        [ $try -eq 1 ] || select_all
        type_text "$1"
        wait_for_value "$want" 20 0.25 copy_field && return 0
    done
    echo "FAIL: the field holds '$got' (hex), not what was typed, '$want'"
    return 1
}

# without_line_ends: hex on standard input without its line feeds and
# carriage returns, byte by byte.
without_line_ends() {
    sed 's/\(..\)/\1 /g; s/0[ad] //g; s/ //g'
}

# field_text: the focused field's text without its line ends, in hex.
field_text() {
    copy_field | without_line_ends
}

# wait_field_shows <hex> <what>: reads the received field until its text,
# without its line ends, is these bytes; up to 10 s, for the poll to bring
# what the far end sent, however the reads split it. FIELD_READER names
# the command that reads it: field_text, the focused field, by default.
wait_field_shows() {
    wait_for_value "$1" 40 0.25 "${FIELD_READER:-field_text}" && return 0
    echo "FAIL: $2: the field shows '$got', not '$1' (hex, line feeds left out)"
    return 1
}

# wait_for_window <pid>: the id of the first window the process shows. A
# search walks every window of the display and gives up when one of them
# vanishes under it, so it is repeated until it finds ours.
wait_for_window() {
    local window="" tries=0
    while [ -z "$window" ] && [ $tries -lt 300 ] && kill -0 "$1" 2>/dev/null; do
        window=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n 1)
        [ -n "$window" ] || sleep 0.1
        tries=$((tries + 1))
    done
    echo "$window"
}

# choose_first_port: the port list's first entry, by keyboard. The list's
# drop-down opens on Alt+Down, Return takes the highlighted first entry and
# leaves the focus in the list's field. The drop-down takes a moment to
# open, longer in a slow build (the sanitizers) that is still finishing its
# start: a Return that comes before it reaches the field instead, which
# stays empty; then try again.
choose_first_port() {
    local tries
    for tries in 1 2 3; do
        press alt+Down
        sleep 0.3
        press Return
        [ "$(copy_field)" = "$(printf COM1 | to_hex)" ] && return 0
        press Escape
        sleep 0.5
    done
    return 1
}

# focus_window <window>: gives the window the keyboard focus, and returns
# once it has it.
focus_window() {
    xdotool windowfocus --sync "$1" 2>/dev/null
}

# window_shown <window>: whether the window is on the screen.
window_shown() {
    xwininfo -id "$1" 2>/dev/null | grep -q IsViewable
}

# wait_for_wine_window: the id of the first window that tessal.exe shows
# under Wine, where the program is no process of ours: Wine names each
# top-level X window after the executable's class.
wait_for_wine_window() {
    local window="" tries=0
    while [ -z "$window" ] && [ $tries -lt 300 ]; do
        window=$(xdotool search --onlyvisible --classname '^tessal\.exe$' 2>/dev/null | head -n 1)
        [ -n "$window" ] || sleep 0.1
        tries=$((tries + 1))
    done
    echo "$window"
}

# On a Wayland compositor of the tests' own, the same helpers through the
# compositor's keyboard, clipboard and window tree.
if [ -n "${TESSAL_WAYLAND_INPUT:-}" ]; then
    . "$(dirname "${BASH_SOURCE[0]}")/wayland_keyboard.sh"
fi
