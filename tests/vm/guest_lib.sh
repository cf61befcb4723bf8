# shellcheck shell=bash
# Sourced by the guests' scripts (guest_tests.sh on the PC's drivers,
# arm64_guest_tests.sh on the ARM guest's), once their root is the guest's
# and /tmp, /run and /dev are its own: the line to the host, the checks'
# reports, and the checks that every guest makes of its ports. The caller
# sets project, build (the build folder whose programs run) and console
# (the device on which the host listens) first.
#
# Each check says "ok ..." or "FAIL ..."; the last line to the host carries
# the number of failures.
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export HOME=/tmp LC_ALL=C.UTF-8

probe=$build/tests/tools/port_probe
tessal=$build/installed/usr/bin/tessal
. "$project/tests/support/keyboard.sh"
. "$project/tests/support/close_window.sh"

exec 3<>"$console"
stty -F "$console" raw -echo
exec >&3 2>&1
failures=0

# host <request ...>: the host's answer to one request.
host() {
    local answer
    printf '@@ %s\n' "$*" >&3
    while read -r answer <&3; do
        case $answer in "@@ "*) echo "${answer#@@ }"; return 0 ;; esac
    done
    return 1
}

finish() {
    host done "$failures" >/dev/null
    echo o >/proc/sysrq-trigger
    sleep 10
}
trap finish EXIT

ok() { echo "ok: $*"; }
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
check() {  # check <what> <expected> <seen>
    if [ "$2" = "$3" ]; then ok "$1"; else fail "$1: '$3', expected '$2'"; fi
}

# hold_port <com> [hold|lines|layer]: the module (or its platform layer
# alone) holds the port until release_port.
hold_port() {
    local tool=("$probe" "${2:-hold}") said=held
    [ "${2:-}" != layer ] || { tool=("$build/tests/tools/layer_open"); said=opened; }
    rm -f /tmp/hold.in /tmp/hold.out
    mkfifo /tmp/hold.in
    # There before the holder's shell gets to it, which is after the fifo.
    : >/tmp/hold.out
    "${tool[@]}" "$1" </tmp/hold.in >/tmp/hold.out 2>&1 &
    held_pid=$!
    exec 4>/tmp/hold.in
    wait_for_value "$said" 100 0.1 head -n 1 /tmp/hold.out >/dev/null
}
lines_of() { wc -l <"$1"; }
release_port() {
    exec 4>&-
    wait "$held_pid"
}

# A device that talks as soon as the port is open (a board that DTR resets,
# a boot loader, a modem): what it says before the module has set the line
# is not sent back. This is each port's first open since boot, so the
# driver's settings are still its defaults, echo on; the device is quiet
# until the open is done. (What a device sent while the port was closed
# arrives during the open call itself, and the driver's echo of it can leave
# before any program could change a setting; qemu's UARTs send at once, where
# real ones take a millisecond a byte at 9600 baud, long enough for the
# layer's flush of the echo.)
talks_at_open() {
    local com=$1 far=$2 talk
    talk=$(printf 'U-Boot 2024.01 ready\r\n%.0s' $(seq 48) | to_hex)
    hold_port "$com" layer || { fail "$far: the layer could not open COM$com"; return; }
    host send "$far" "$talk" >/dev/null
    check "$far: nothing is echoed back to a device that talks at once" "got" "$(host take "$far" 1 3000)"
    release_port
}


# While the module holds a port, a second open is refused and the list
# leaves it out; once released, both see it again.
exclusive_use() {
    local com=$1 far=$2 other=$3
    hold_port "$com" || { fail "$far: the module could not open COM$com"; return; }
    check "$far: a second open of the held port is refused" "unable to open comport" "$("$probe" open "$com")"
    check "$far: the held port is not listed" "COM$other" "$("$probe" list)"
    release_port
    check "$far: once released it opens again" opened "$("$probe" open "$com")"
}

# Every byte value goes out and comes in unchanged, at 115200 baud: no
# flow control, no translation, no line editing on a real driver.
bytes_both_ways() {
    local com=$1 far=$2 all
    all=$(for i in $(seq 0 255); do printf '%02x' "$i"; done)
    hold_port "$com" relay || { fail "$far: the module could not open COM$com"; return; }
    check "$far: every byte value reaches the device unchanged" "got $all" "$(host take "$far" 256 10000)"
    host send "$far" "$all" >/dev/null
    wait_for_value 2 100 0.1 lines_of /tmp/hold.out >/dev/null
    release_port
    check "$far: every byte value from the device arrives unchanged" "read $all" "$(sed -n 2p /tmp/hold.out)"
}

# The USB serial ports on the bus, by name, on one line.
usb_serial_ports() { ls /sys/bus/usb-serial/devices/ 2>/dev/null | tr '\n' ' ' | sed 's/ $//'; }
# open_on <com>: descriptors of the program's own on the port's device.
open_on() {
    find "/proc/$pid/fd" -lname "$1*" 2>/dev/null | wc -l
}

# The shipped program, by keyboard: the port chosen from the list by its
# place (entry <n>), Connect, receive, Send; for the adapter, then unplug,
# re-plug under its old name, Connect again and receive; Quit.
walk() {
    local com=$1 far=$2 entry=$3 device=$4 window
    local log=/tmp/tessal-$far.log
    Xvfb :7 -screen 0 1280x1024x24 -noreset -nolisten tcp >/tmp/xvfb.log 2>&1 &
    local xvfb=$!
    export DISPLAY=:7
    wait_for_value ok 100 0.1 sh -c 'xdpyinfo >/dev/null 2>&1 && echo ok' >/dev/null
    host mark >/dev/null
    "$tessal" >"$log" 2>&1 &
    pid=$!
    window=$(wait_for_window "$pid")
    if [ -z "$window" ]; then
        fail "$far: the program showed no window"
        kill "$pid" "$xvfb"
        return
    fi
    check "$far: start-up changes no line" "changes 0" "$(host changes)"
    xdotool windowfocus --sync "$window"
    sleep 0.5
    press alt+Down
    for _ in $(seq 2 "$entry"); do press Down; done
    press Return
    # The clipboard's answer waited for: an emulated guest may be slow to give it.
    local chosen
    chosen=$(printf "COM$com" | to_hex)
    wait_for_value "$chosen" 40 0.25 copy_field >/dev/null
    check "$far: COM$com chosen from the list" "$chosen" "$got"
    press Tab Tab space
    press Tab
    type_into_field hi || fail "$far: the message box does not hold what was typed"
    press Tab space
    check "$far: Send delivers the message" "got 6869" "$(host take "$far" 2 10000)"
    press Tab
    host send "$far" "$(printf ping | to_hex)" >/dev/null
    wait_field_shows "$(printf "${com}ping" | to_hex)" "$far: receive" && ok "$far: Connect shows $com, then what the device sent"
    # What a guest checks of the line while the program holds it, if any.
    ! declare -F walk_connected >/dev/null || walk_connected "$far"
    if [ "$far" = usb ]; then
        check "usb: the adapter leaves" ok "$(host unplug)"
        wait_for_value 0 100 0.1 open_on "$device" >/dev/null
        check "usb: the program lets go of the removed device at once" 0 "$(open_on "$device")"
        wait_for_value yes 50 0.1 sh -c "grep -qx 'comport lost' '$log' && echo yes" >/dev/null
        check "usb: the program says the port is lost" "comport lost" "$(grep -x 'comport lost' "$log")"
        check "usb: the adapter comes back" ok "$(host plug)"
        wait_for_value yes 100 0.1 sh -c "[ -c '$device' ] && echo yes" >/dev/null
        # The node may come before the port's entry on the bus, on a busy host.
        wait_for_value "$(basename "$device")" 100 0.1 usb_serial_ports >/dev/null
        check "usb: back under its old name" "$(basename "$device")" "$(usb_serial_ports)"
        # From the field back to Connect, the same COM name still chosen.
        press shift+Tab shift+Tab shift+Tab space
        press Tab Tab Tab
        host send "$far" "$(printf back | to_hex)" >/dev/null
        wait_field_shows "$(printf "${com}back" | to_hex)" "usb: receive after re-plug" &&
            ok "usb: Connect after re-plug opens the adapter, and what it sends shows"
    fi
    close_with_alt_f4 "$pid" "$window" "$log" && ok "$far: Alt+F4 ends the program with exit code 0" ||
        fail "$far: the program did not end cleanly"
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
}
