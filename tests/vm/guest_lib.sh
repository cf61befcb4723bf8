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
. "$project/scripts/lib/prelude.sh"
. "$support/keyboard.sh"
. "$support/close_window.sh"
. "$support/port_holder.sh"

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
at_exit finish

ok() { echo "ok: $*"; }
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
check() {  # check <what> <expected> <seen>
    if [ "$2" = "$3" ]; then ok "$1"; else fail "$1: '$3', expected '$2'"; fi
}

# hold_port <com> [hold|lines|relay|layer]: the module (or its platform
# layer alone) holds the port until release_module (scripts/lib/port_holder.sh).
hold_port() {
    case ${2:-hold} in
    layer) hold_module opened "$build/tests/tools/layer_open" "$1" ;;
    *) hold_module held "$probe" "${2:-hold}" "$1" ;;
    esac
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
    release_module
}


# While the module holds a port, a second open is refused and the list
# leaves it out (the other port listed, if any); once released, both see
# it again.
exclusive_use() {
    local com=$1 far=$2 other=$3
    hold_port "$com" || { fail "$far: the module could not open COM$com"; return; }
    check "$far: a second open of the held port is refused" "unable to open comport" "$("$probe" open "$com")"
    check "$far: the held port is not listed" "${other:+COM$other}" "$("$probe" list)"
    release_module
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
    wait_until 10 has_lines "$work/hold.out" 2
    release_module
    check "$far: every byte value from the device arrives unchanged" "read $all" "$(sed -n 2p "$work/hold.out")"
}

# The USB serial ports on the bus, by name, on one line.
usb_serial_ports() { ls /sys/bus/usb-serial/devices/ 2>/dev/null | tr '\n' ' ' | sed 's/ $//'; }
# let_go_of <device>: the program has no descriptor of its own left on the
# port's device.
let_go_of() {
    [ -z "$(find "/proc/$pid/fd" -lname "$1*" 2>/dev/null)" ]
}
x_answers() { xdpyinfo >/dev/null 2>&1; }

# The shipped program, by keyboard: the port chosen from the list by its
# place (entry <n>), Connect, receive, Send; for the adapter, then unplug,
# re-plug under its old name, Connect again and receive; Quit.
walk() {
    local com=$1 far=$2 entry=$3 device=$4 window
    local log=$work/tessal-$far.log
    Xvfb :7 -screen 0 1280x1024x24 -noreset -nolisten tcp >"$work/xvfb.log" 2>&1 &
    local xvfb=$!
    export DISPLAY=:7
    wait_until 10 x_answers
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
    WAIT_PAUSE=0.25 wait_for_value "$chosen" 10 copy_field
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
        if wait_until 10 let_go_of "$device"; then
            ok "usb: the program lets go of the removed device at once"
        else
            fail "usb: the program lets go of the removed device at once"
        fi
        wait_until 5 grep -qx 'comport lost' "$log"
        check "usb: the program says the port is lost" "comport lost" "$(grep -x 'comport lost' "$log")"
        check "usb: the adapter comes back" ok "$(host plug)"
        wait_until 10 test -c "$device"
        # The node may come before the port's entry on the bus, on a busy host.
        wait_for_value "$(basename "$device")" 10 usb_serial_ports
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
