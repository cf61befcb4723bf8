#!/usr/bin/env bash
# The Raspberry Pi 3 guest's side of the pass on the Pi's own UARTs, run as
# its first process once its root is Debian's arm64 userspace (the SD card,
# read-only) and /tmp, /run and /dev are its own. Debian's kernel, on the
# Pi 3's device tree, runs both of the Pi's UARTs on their own drivers:
# ttyAMA0, the PL011 (uart-pl011), which carries the guest's console and
# the line to the host, as it carries Bluetooth on a Pi; and the mini UART
# (bcm2835-aux-uart on the 8250 driver), the header's UART of a Pi with
# Bluetooth, which the program uses. Debian's kernel keeps four 8250 slots
# and makes the mini UART ttyS1; with 8250.nr_uarts=1 on the command line
# (the host's second boot), it is ttyS0, as on Raspberry Pi OS's kernel.
#
# qemu's model of the mini UART does not pace bytes at the baud rate and
# traces nothing of its own: the host reads the driver's writes to its
# registers instead (tests/vm/host.py, "line mini"). The checks every
# guest makes are in guest_lib.sh.
set -u
project=$1
build=$project/build/vm-raspi
console=/dev/ttyAMA0
. "$project/tests/vm/guest_lib.sh"

mini=
for tty in /sys/class/tty/ttyS*; do
    [ "$(basename "$(readlink "$tty/device/driver")")" != bcm2835-aux-uart ] || mini=${tty##*/}
done
# The checks of the second boot are named after it.
slots=
grep -q '8250.nr_uarts=1' /proc/cmdline && slots="one 8250 slot: "

# /dev/serial0 and /dev/serial1 as Raspberry Pi OS's udev rule makes them
# on a board with Bluetooth: serial1 for the UART whose device-tree node
# holds the Bluetooth chip (the device tree's "bluetooth" alias names it),
# serial0 for the other of the Pi's UARTs. The 8250's empty slots have no
# node and get no link.
pi_serial_links() {
    local bluetooth tty node
    bluetooth=$(tr -d '\0' </proc/device-tree/aliases/bluetooth)
    for tty in /sys/class/tty/ttyAMA* /sys/class/tty/ttyS*; do
        [ -e "$tty/device/of_node" ] || continue
        node=$(readlink -f "$tty/device/of_node")
        node=${node#/sys/firmware/devicetree/base}
        if [ "$node/bluetooth" = "$bluetooth" ]; then
            ln -sfn "${tty##*/}" /dev/serial1
        else
            ln -sfn "${tty##*/}" /dev/serial0
        fi
    done
}

# What the kernel made of the Pi's UARTs, from sysfs: the tty, its driver
# and its serial_core type.
uart_entry() {
    local tty=/sys/class/tty/$1
    echo "$1 $(basename "$(readlink "$tty/device/driver")") type $(cat "$tty/type")"
}

the_pis_uarts() {
    local expected=ttyS1
    [ -z "$slots" ] || expected=ttyS0
    check "${slots}the mini UART is $expected on its own driver" "$expected bcm2835-aux-uart type 3" \
        "$(uart_entry "$mini")"
    check "${slots}the PL011 is ttyAMA0 on its own driver" "ttyAMA0 uart-pl011 type 32" "$(uart_entry ttyAMA0)"
    check "${slots}udev's names for them" "serial0 -> $mini, serial1 -> ttyAMA0" \
        "serial0 -> $(readlink /dev/serial0), serial1 -> $(readlink /dev/serial1)"
}

# The COM names: UARTs by name, so the PL011 is COM1 and the mini UART COM2
# whichever ttyS number it has; the PL011 carries the console, which this
# script holds open, so only the mini UART is listed.
lists_without_touching_lines() {
    host mark >/dev/null
    check "${slots}the mini UART is listed, the PL011 with the console is not" "COM2" "$("$probe" list)"
    check "${slots}the PL011's description" "COM1: /dev/ttyAMA0 — PL011 UART (/dev/serial1)" "$("$probe" info 1)"
    check "${slots}the mini UART's description, by its driver" "COM2: /dev/$mini — mini UART (/dev/serial0)" \
        "$("$probe" info 2)"
    check "${slots}listing and describing write nothing to the mini UART's modem control" "changes 0" \
        "$(host changes)"
}

# lock_of_another <name> <listed> <opens>: another program's lock file
# /run/lock/LCK..<name>, of a live process: what the list then shows, and
# whether COM2 opens ("refused" or "opened"); then its program goes.
lock_of_another() {
    local name=$1 listed=$2 opens=$3 holder said
    sleep 600 &
    holder=$!
    printf '%10d\n' "$holder" >"/run/lock/LCK..$name"
    said=$("$probe" open 2)
    [ "$said" != "unable to open comport" ] || said=refused
    check "${slots}a live lock under $name: listed '$listed', the open $opens" "$listed $opens" \
        "$("$probe" list) $said"
    kill "$holder"
    wait "$holder" 2>/dev/null
    rm -f "/run/lock/LCK..$name"
}

locks() {
    lock_of_another serial0 "" refused
    lock_of_another "$mini" "" refused
    # Debian's kernel's ttyS0 is an empty slot: its lock is not the mini UART's.
    [ "$mini" = ttyS0 ] || lock_of_another ttyS0 COM2 opened
    hold_port 2 || { fail "${slots}the module could not open COM2"; return; }
    check "${slots}the module's own lock is under the kernel's name" "LCK..$mini" \
        "$(cd /run/lock && ls LCK..* 2>/dev/null | tr '\n' ' ' | sed 's/ $//')"
    release_module
    check "${slots}and goes with the port" "" "$(ls /run/lock)"
}

# The mini UART's divisor is 16 bits of a 50 MHz base: from 763 baud up.
# qemu's model has no divisor latch, so the divisor's high byte lands in
# its interrupt enable; where that byte has the transmit interrupt's bit
# (1200: 41667 = 0xa2c3, 19200: 2604 = 0x0a2c, 57600: 868 = 0x364), the
# interrupt the driver did not ask for can stay raised and hang the guest.
# Those three are left out here; on a Pi the latch takes the divisor.
every_rate() {
    local com=$1 far=$2 expected="" rate rates=()
    for rate in 110 300 600; do
        expected+="$rate: unable to set comport cfg settings"$'\n'
        rates+=("$rate")
    done
    for rate in 2400 4800 9600 38400 115200 128000 256000 500000 1000000; do
        expected+="$rate: opened"$'\n'
        rates+=("$rate")
    done
    check "$far: every rate its divisor reaches opens, those below 763 baud are refused (not 1200, 19200, 57600 on qemu's model, which lacks the divisor latch)" \
        "${expected%$'\n'}" "$("$probe" rates "$com" "${rates[@]}")"
}

# The line as the module leaves it at 9600 8N1, from the driver's writes to
# the mini UART's registers (qemu's model shows no line of its own, and
# sends bytes at once whatever the rate): 50 MHz over the divisor 5208 is
# 9601 baud. The mini UART has RTS but no DTR pin: dtr is the bit the
# driver wrote, which reaches no pin. And the termios the driver keeps.
mini_line() { host line mini; }
driver_termios() { stty -F "/dev/$mini" | head -n 1 | sed 's/;.*//'; }
line_at_9600() {
    local what=$1
    check "$what: the mini UART's registers say 9601 baud (9600 over its divisor) 8N1, RTS on, DTR's bit set with no pin" \
        "line 9601 8N1 dtr=1 rts=1" "$(mini_line)"
    check "$what: the driver keeps 9600 baud" "speed 9600 baud" "$(driver_termios)"
}
connects_at_9600_8n1() {
    hold_port 2 || { fail "uart: the module could not open COM2"; return; }
    line_at_9600 uart
    release_module
}
walk_connected() { line_at_9600 "uart: the program's Connect"; }

echo "guest: $(uname -r), $(uname -m), $(nproc) processors, the mini UART $mini"
pi_serial_links
the_pis_uarts
if [ -z "$slots" ]; then
    lists_without_touching_lines
    locks
    exclusive_use 2 uart ""
    bytes_both_ways 2 uart
    every_rate 2 uart
    connects_at_9600_8n1
    walk 2 uart 1 "/dev/$mini"
    # Last: qemu's model drops what its FIFO holds when the driver flushes
    # it, and takes nothing more from the device until the driver next reads
    # the UART, so the rest of what the device said waits for the next open.
    talks_at_open 2 uart
else
    lists_without_touching_lines
    locks
fi
echo "guest: $failures failed"
