#!/usr/bin/env bash
# The guest's side of the pass on real drivers, run as the guest's first
# process once its root is the host's (read-only) and /tmp, /run and /dev are
# its own. The guest's ports: ttyS0, its console and the line to the host;
# ttyS1, a 16550A on the 8250 driver (COM2); ttyUSB0, an FTDI adapter on
# ftdi_sio (COM3). Their far ends are sockets of the host (tests/vm/host.py),
# which this script asks for what only the host can do: send and take bytes,
# count line changes, unplug and re-plug the adapter.
#
# The checks every guest makes are in guest_lib.sh.
set -u
project=$1
build=$project/build/vm
console=/dev/ttyS0
. "$project/tests/vm/guest_lib.sh"

lists_without_touching_lines() {
    host mark >/dev/null
    check "both ports are listed, the console is not" "COM2 COM3" "$("$probe" list)"
    check "the UART's description" "COM2: /dev/ttyS1 — 16550A UART" "$("$probe" info 2)"
    check "the adapter's description" "COM3: /dev/ttyUSB0 — QEMU USB SERIAL" "$("$probe" info 3)"
    check "listing and describing change no line" "changes 0" "$(host changes)"
}

every_rate() {
    local com=$1 far=$2 expected="" rate
    for rate in 110 300 600 1200 2400 4800 9600 19200 38400 57600 115200; do
        expected+="$rate: opened"$'\n'
    done
    for rate in 128000 256000 500000 1000000; do
        if [ "$far" = uart ]; then
            expected+="$rate: unable to set comport cfg settings"$'\n'
        else
            expected+="$rate: opened"$'\n'
        fi
    done
    check "$far: every rate the driver can set opens, the others are refused" \
        "${expected%$'\n'}" "$("$probe" rates "$com")"
}

# With the UART's loopback on, DTR drives DSR and RTS drives CTS.
modem_lines_in_loopback() {
    local loop="import fcntl, struct, sys, termios; fd = open('/dev/ttyS1', 'rb', buffering=0)
fcntl.ioctl(fd, termios.TIOCMBIS if sys.argv[1] == 'on' else termios.TIOCMBIC, struct.pack('i', 0x8000))"
    hold_port 2 lines || { fail "uart: the module could not open COM2 for its lines"; return; }
    python3 -c "$loop" on || { fail "uart: loopback could not be set"; release_port; return; }
    echo >&4
    wait_for_value 2 100 0.1 lines_of /tmp/hold.out >/dev/null
    check "uart: DTR and RTS reach DSR and CTS through the UART's loopback" \
        "dtr=0 rts=0: dsr=0 cts=0; dtr=1 rts=0: dsr=1 cts=0; dtr=0 rts=1: dsr=0 cts=1; dtr=1 rts=1: dsr=1 cts=1" \
        "$(sed -n 2p /tmp/hold.out)"
    python3 -c "$loop" off
    release_port
}

echo "guest: $(uname -r), $(nproc) processors"
talks_at_open 2 uart
talks_at_open 3 usb
lists_without_touching_lines
exclusive_use 2 uart 3
exclusive_use 3 usb 2
bytes_both_ways 2 uart
bytes_both_ways 3 usb
every_rate 2 uart
every_rate 3 usb
modem_lines_in_loopback
walk 2 uart 1 /dev/ttyS1
walk 3 usb 2 /dev/ttyUSB0
echo "guest: $failures failed"
