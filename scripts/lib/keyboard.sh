# Sourced by the tests that drive a whole program as a user does (after the
# prelude): keys go to the focused control of the program's window, and a
# field is read by selecting it all and copying it to the clipboard.
. "$support/x_window.sh"

# wait_for_window <pid>: the first window that the process shows, once it
# is there (scripts/lib/x_window.sh); nothing when it never came or the
# process ended first.
wait_for_window() {
    wait_for_x_window --pid "$1"
}

# input_taken: returns once the program whose window has the focus has
# taken what was sent to it so far (keys, the pointer's moves): xdotool
# ends with a round trip to the X server, after which the events are the
# program's to read, and the program has read them once it sleeps waiting
# for more (scripts/lib/waiting.sh). A key that opens a menu or a dialog
# has then been handled before the next one comes. A window of no process
# that this shell can see is not waited for.
input_taken() {
    local pid
    pid=$(focused_pid) && [ -n "$pid" ] || return 0
    wait_settled "$patience" "$pid" && return 0
    echo "FAIL: the program $pid did not take its input within $patience s"
    return 1
}

# focused_pid: the process of the window that has the keyboard focus.
focused_pid() {
    xdotool getwindowfocus getwindowpid 2>/dev/null
}

# press <key> ...: presses the keys in turn, as a user would, each once the
# program has taken the one before.
press() {
    local key
    for key in "$@"; do
        LC_ALL=C.UTF-8 xdotool key --clearmodifiers "$key"
        input_taken || return 1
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
    input_taken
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
    input_taken >/dev/null
    xclip -o -selection clipboard -t UTF8_STRING 2>/dev/null | to_hex
}

# type_into_field <text>: types the text into the focused field, in place
# of what it holds, until the field holds exactly that text; up to three
# tries of 10 s each. A letter that is not on the keyboard can still go
# missing on a loaded machine (xdotool and the program may see the key map
# at different moments), which is the typist's fault, not the program's.
type_into_field() {
    local want try
    want=$(printf '%s' "$1" | to_hex)
    for try in 1 2 3; do
        [ $try -eq 1 ] || select_all
        type_text "$1"
        WAIT_PAUSE=0.25 wait_for_value "$want" 10 copy_field && return 0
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
# without its line ends, is these bytes, for as long as the prelude's
# patience, for the poll to bring what the far end sent, however the reads
# split it. FIELD_READER names the command that reads it: field_text, the
# focused field, by default.
wait_field_shows() {
    WAIT_PAUSE=0.25 wait_for_value "$1" "$patience" "${FIELD_READER:-field_text}" && return 0
    echo "FAIL: $2: the field shows '$got', not '$1' (hex, line feeds left out)"
    return 1
}

# choose_first_port: the port list's first entry, by keyboard. The list's
# drop-down opens on Alt+Down, Return takes the highlighted first entry and
# leaves the focus in the list's field. Each key goes once the program
# has taken the one before (press); should the Return still have reached
# the field, which then stays empty, Escape and a new try, up to three.
choose_first_port() {
    local tries
    for tries in 1 2 3; do
        press alt+Down Return
        [ "$(copy_field)" = "$(printf COM1 | to_hex)" ] && return 0
        press Escape
    done
    return 1
}

# focus_window <window>: gives the window the keyboard focus, and returns
# once it has it and its program has taken the news.
focus_window() {
    xdotool windowfocus --sync "$1" 2>/dev/null || return 1
    input_taken
}

# window_shown <window>: whether the window is on the screen.
window_shown() {
    xwininfo -id "$1" 2>/dev/null | grep -q IsViewable
}

# wait_for_wine_window [<title>]: the first window that tessal.exe shows
# under Wine (with that title, which may be empty, when one is given),
# where the program is no process of ours: Wine names each top-level X
# window after the executable's class.
wait_for_wine_window() {
    local titled=()
    [ $# -eq 0 ] || titled=(--title "$1")
    wait_for_x_window "${titled[@]}" --classname '^tessal\.exe$'
}

# On a Wayland compositor of the tests' own, the same helpers through the
# compositor's keyboard, clipboard and window tree.
if [ -n "${TESSAL_WAYLAND_INPUT:-}" ]; then
    . "$support/wayland_keyboard.sh"
fi
