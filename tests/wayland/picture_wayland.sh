#!/usr/bin/env bash
# The window on a HiDPI screen: at an output scale of 2 on the Wayland
# compositor it has the same layout in logical pixels as at scale 1, and
# draws itself at the output's scale (buffers of scale 2, so text is drawn
# with twice the pixels, not blown up): the picture at scale 2 is
# tests/wayland/tessal-scale2.png (tessal-scale2-<release>.png for a
# Debian release other than 12, whose toolkit draws the window a little
# otherwise, as for the X11 picture), within the tolerance of the X11
# picture's test (run inside run_on_test_port.sh, inside on_wayland.sh):
#   picture_wayland.sh <tessal> <source folder> [--make]
# With --make it writes the picture instead of comparing with it (after a
# change to the window). The program runs with the picture's own fonts and
# settings (scripts/lib/picture_settings.sh, and the same in GSettings,
# where GTK on Wayland reads them), no user settings and no
# session bus, the pointer far from the window.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/lib/prelude.sh"
. "$support/keyboard.sh"
. "$support/isolated_ports.sh"
. "$support/picture_settings.sh"
require_test_port || exit 1
tessal=$1
source=$2
make=${3:-}
release=$(. /etc/os-release && echo "$VERSION_CODENAME")
name=tessal-scale2.png
[ "$release" = bookworm ] || name=tessal-scale2-$release.png
picture=$source/tests/wayland/$name
fonts=/usr/share/fonts/truetype/dejavu
[ -e "$fonts/DejaVuSans.ttf" ] || { echo "FAIL: no $fonts/DejaVuSans.ttf (fonts-dejavu-core)"; exit 1; }
at_exit 'kill "${pid:-}" 2>/dev/null'
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
picture_settings "$work" "$fonts"
# On Wayland GTK takes the desktop's settings from GSettings, not from its
# settings.ini: the same ones, in a settings file of the picture's own.
mkdir -p "$work/config/glib-2.0/settings"
cat >"$work/config/glib-2.0/settings/keyfile" <<EOF
[org/gnome/desktop/interface]
font-name='DejaVu Sans 10'
gtk-theme='Adwaita'
icon-theme='Adwaita'
cursor-blink=false
enable-animations=false
font-antialiasing='grayscale'
font-hinting='slight'
text-scaling-factor=1.0
EOF
session=(env -i PATH=/usr/bin:/bin HOME="$work/home" LANG=C.UTF-8 WAYLAND_DISPLAY="$WAYLAND_DISPLAY"
         XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime"
         XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_DIRS=/nonexistent XDG_DATA_DIRS=/usr/share
         FONTCONFIG_FILE="$work/fonts.conf" GTK_THEME=Adwaita GDK_BACKEND=wayland
         GSETTINGS_BACKEND=keyfile NO_AT_BRIDGE=1 GTK_A11Y=none DBUS_SESSION_BUS_ADDRESS=disabled:
         WAYLAND_DEBUG=client)

# The size the window last drew itself at, in logical pixels, from its
# requests to the compositor.
drawn_size() {
    grep -o ' -> xdg_surface[@#][0-9]*\.set_window_geometry(.*' "$work/stderr" |
        sed -n 's/.*(0, 0, \([0-9]*\), \([0-9]*\))$/\1 \2/p' | tail -n 1
}

# size_settled: the drawn size is the one of a moment before.
size_settled() {
    local before=$last_size
    last_size=$(drawn_size)
    [ -n "$last_size" ] && [ "$last_size" = "$before" ]
}

# start: the program, its window, and its size once it has settled.
start() {
    "${session[@]}" "$tessal" >"$work/stdout" 2>"$work/stderr" &
    pid=$!
    window=$(wait_for_window "$pid")
    [ -n "$window" ] || { echo "FAIL: no window shown"; grep -v '^\[' "$work/stderr"; exit 1; }
    # Active, as a window just started is on a desktop.
    focus_window "$window"
    last_size=$(drawn_size)
    WAIT_PAUSE=0.3 wait_until 3 size_settled
}

stop() {
    kill "$pid"
    wait "$pid" 2>/dev/null
    pid=
}

# The pointer far from the window, and its image hidden once it rests.
wayland_input move 1279 1023 >/dev/null
swaymsg "seat * hide_cursor 100" >/dev/null
start
read -r width height < <(drawn_size)
stop

swaymsg "output HEADLESS-1 resolution 2560x2048 scale 2" >/dev/null
# The compositor puts the pointer back in the middle of the output as it
# takes the change: the pointer goes back to the corner once it has.
output_at_scale_2() {
    swaymsg -t get_outputs 2>/dev/null |
        jq -e '.[] | select(.name == "HEADLESS-1") | .scale == 2 and .current_mode.width == 2560' >/dev/null
}
wait_until "$patience" output_at_scale_2 || { echo "FAIL: the output did not change to scale 2"; exit 1; }
wayland_input move 1279 1023 >/dev/null
start
read -r width2 height2 < <(drawn_size)
if [ "${width2}x$height2" != "${width}x$height" ]; then
    echo "FAIL: at scale 2 the window is ${width2}x$height2 logical pixels, at scale 1 ${width}x$height"
    exit 1
fi
grep -q ' -> wl_surface[@#][0-9]*\.set_buffer_scale(2)' "$work/stderr" ||
    { echo "FAIL: the window does not draw at the output's scale (no buffer of scale 2)"; exit 1; }

# The picture once the window has stopped changing.
read -r x y < <(wayland_tree "map(select(.id == $window)) | first | \"\\(.rect.x) \\(.rect.y)\"")
snap() { grim -g "$x,$y ${width}x$height" -t png -; }
wait_until_still 20 "$work/a.png" snap || { echo "FAIL: the window never stopped changing"; exit 1; }
stop
pngtopnm "$work/a.png" >"$work/got.ppm"
read -r _ got_width got_height _ < <(head -c 20 "$work/got.ppm" | tr "\n" " ")
[ "${got_width}x$got_height" = "$((width * 2))x$((height * 2))" ] ||
    { echo "FAIL: the picture at scale 2 is ${got_width}x$got_height pixels, not twice ${width}x$height"; exit 1; }

kept_picture "$work/got.ppm" "$picture" "$make" "picture_wayland.sh --make; docs/DEVELOPING.md, HiDPI"
echo "ok: at scale 2 the window keeps its ${width}x$height logical pixels and draws at twice the pixels, as tests/wayland/$name"
