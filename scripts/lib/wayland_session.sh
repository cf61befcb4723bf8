# Sourced by the runners of the tests on Wayland (after the prelude): a
# headless compositor of the test's own, as a desktop's would be, with a
# keyboard and a pointer plugged in for the whole run.
#   start_compositor <folder> <wayland_input> [scale]
#       starts sway's headless backend (no GPU: pixman) with its runtime
#       folder in <folder>, one output of 1280 x 1024 logical pixels at the
#       output scale given (1 by default), every window floating at the size
#       it asks for, with no border, bar or Xwayland; plugs in wayland_input
#       (tests/tools/wayland_input.cpp) and exports what the programs and
#       the helpers need: WAYLAND_DISPLAY (the socket's full path), SWAYSOCK,
#       XDG_RUNTIME_DIR (a folder of the programs' own), GDK_BACKEND=wayland
#       and no DISPLAY, so that GTK takes its Wayland backend or fails, and
#       TESSAL_WAYLAND_INPUT and TESSAL_WAYLAND_ANSWERS, the keyboard's
#       command pipe and its answers (scripts/lib/wayland_keyboard.sh).
#       Sway refuses to run as root, so root runs it as a user of the tests'
#       own (nobody), as the peers' tests run their plain user; <folder>
#       must then be a folder that user can reach.
#   stop_compositor
#       ends the keyboard and the compositor, for the runner's clean-up.
compositor_pid=
compositor_input_pid=

start_compositor() {
    local folder=$1 input=$2 scale=${3:-1} as=()
    mkdir -p "$folder/compositor" "$folder/programs"
    chmod 700 "$folder/programs"
    if [ "$(id -u)" -eq 0 ]; then
        chown 65534:65534 "$folder/compositor"
        as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    fi
    chmod 700 "$folder/compositor"
    # The output's mode is in its own pixels: at scale 2 it has twice as
    # many each way for the same logical layout.
    cat >"$folder/sway.config" <<EOF
xwayland disable
output HEADLESS-1 resolution $((1280 * scale))x$((1024 * scale)) scale $scale
default_border none
default_floating_border none
for_window [app_id=".*"] floating enable
focus_follows_mouse no
EOF
    chmod 644 "$folder/sway.config"
    env -i PATH=/usr/bin:/bin HOME="$folder/compositor" XDG_RUNTIME_DIR="$folder/compositor" \
        WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
        "${as[@]}" sway -c "$folder/sway.config" >"$folder/sway.log" 2>&1 &
    compositor_pid=$!
    # Up once both its display's socket and its IPC socket are there.
    compositor_folder=$folder
    WAIT_PAUSE=0.05 wait_until 10 compositor_up_or_gone
    if ! compositor_up; then
        echo "FAIL: the compositor did not start:"
        tail -n 20 "$folder/sway.log"
        return 1
    fi
    export WAYLAND_DISPLAY=$compositor_socket XDG_RUNTIME_DIR=$folder/programs GDK_BACKEND=wayland
    export SWAYSOCK=$compositor_ipc
    unset DISPLAY

    mkfifo "$folder/input.in"
    : >"$folder/input.out"
    "$input" <"$folder/input.in" >"$folder/input.out" 2>&1 &
    compositor_input_pid=$!
    exec 4>"$folder/input.in" # the keyboard stays plugged in until this closes
    export TESSAL_WAYLAND_INPUT=$folder/input.in TESSAL_WAYLAND_ANSWERS=$folder/input.out
    WAIT_PAUSE=0.05 wait_until 10 keyboard_ready_or_gone
    keyboard_ready || { echo "FAIL: no keyboard on the compositor: $(cat "$folder/input.out")"; return 1; }
}

# compositor_up: both of the compositor's sockets are there, whatever its
# display's number (left in compositor_socket and compositor_ipc).
compositor_up() {
    compositor_socket=$(ls "$compositor_folder"/compositor/wayland-[0-9] 2>/dev/null | head -n 1)
    compositor_ipc=$(ls "$compositor_folder"/compositor/sway-ipc.*.sock 2>/dev/null | head -n 1)
    [ -S "$compositor_socket" ] && [ -S "$compositor_ipc" ]
}
compositor_up_or_gone() { compositor_up || gone "$compositor_pid"; }
keyboard_ready() { grep -qx ready "$compositor_folder/input.out"; }
keyboard_ready_or_gone() { keyboard_ready || gone "$compositor_input_pid"; }

stop_compositor() {
    exec 4>&-
    local pid
    for pid in $compositor_input_pid $compositor_pid; do
        kill "$pid" 2>/dev/null || continue
        wait "$pid" 2>/dev/null
    done
    compositor_input_pid= compositor_pid=
}
