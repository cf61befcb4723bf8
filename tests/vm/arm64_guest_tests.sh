#!/usr/bin/env bash
# The ARM guest's side of the pass on the Raspberry Pi's UART driver, run as
# its first process once its root is Debian's arm64 userspace (read-only)
# and /tmp, /run and /dev are its own. Its ports: hvc0, a virtio console,
# its console and the line to the host (the UART's console turned off, as a
# Pi's must be before another program can use it); ttyAMA0, a PL011 on the
# amba-pl011 driver, the Pi's ttyAMA0 (COM1); ttyUSB0, an FTDI adapter on
# ftdi_sio (COM2). The programs are build/vm-arm64's, the arm64 build.
# The checks every guest makes are in guest_lib.sh.
set -u
project=$1
build=$project/build/vm-arm64
console=/dev/hvc0
. "$project/tests/vm/guest_lib.sh"

lists_without_touching_lines() {
    host mark >/dev/null
    check "both ports are listed, the console is not" "COM1 COM2" "$("$probe" list)"
    check "the PL011's description, by its driver" "COM1: /dev/ttyAMA0 — PL011 UART" "$("$probe" info 1)"
    check "the adapter's description" "COM2: /dev/ttyUSB0 — QEMU USB SERIAL" "$("$probe" info 2)"
    check "listing and describing change no line" "changes 0" "$(host changes)"
}

# On a Pi, udev names the header's UART /dev/serial0, and users give that
# name to their terminal programs: the description says it, and another
# program's lock file under that name keeps the port out of the list and
# its open refused until the lock goes.
pis_serial0_link() {
    ln -s ttyAMA0 /dev/serial0
    check "the description names the Pi's link" "COM1: /dev/ttyAMA0 — PL011 UART (/dev/serial0)" \
        "$("$probe" info 1)"
    sleep 600 &
    local holder=$!
    printf '%10d\n' "$holder" >/run/lock/LCK..serial0
    check "a lock of another program under /dev/serial0's name keeps COM1 out of the list" "COM2" \
        "$("$probe" list)"
    check "and its open refused" "unable to open comport" "$("$probe" open 1)"
    kill "$holder"
    wait "$holder" 2>/dev/null
    check "once its program has gone, the lock is stale and the port opens" opened "$("$probe" open 1)"
    rm -f /run/lock/LCK..serial0 /dev/serial0
}

every_rate() {
    local com=$1 far=$2 expected="" rate
    for rate in 110 300 600 1200 2400 4800 9600 19200 38400 57600 115200 128000 256000 500000 1000000; do
        expected+="$rate: opened"$'\n'
    done
    check "$far: every rate of the table opens (the PL011's clock divides down to each)" \
        "${expected%$'\n'}" "$("$probe" rates "$com")"
}

# Connect at 9600 8N1 with DTR and RTS on, as the far end sees the line:
# the rate and framing the driver last gave the device, from qemu's traces.
connects_at_9600_8n1() {
    local com=$1 far=$2 expected=$3
    hold_port "$com" || { fail "$far: the module could not open COM$com"; return; }
    check "$far: the open leaves the line at 9600 8N1 as the device sees it" "$expected" "$(host line "$far")"
    release_port
}

# The serial module's suite of the arm64 build, on pseudo-terminals as in
# the arm64 pass, but on the guest's real kernel: the cases that skip under
# qemu's user mode, which lacks ioctls the layer uses, run here.
serial_suite_on_the_kernel() {
    local suite=$build/tests/serial/serial_tests out=/tmp/serial_tests.out
    [ -x "$suite" ] || { fail "no $suite"; return; }
    (cd /tmp && TMPDIR=/tmp "$suite" --gtest_brief=1 >"$out" 2>&1)
    local code=$? summary skipped
    summary=$(grep -E '^\[  PASSED  \] [0-9]+ test' "$out")
    skipped=$(grep -cE '^\[  SKIPPED \] ' "$out" || true)
    if [ $code -eq 0 ] && [ -n "$summary" ]; then
        ok "the serial module's arm64 suite on the kernel: $(grep -oE "[0-9]+" <<<"$summary") passed, $skipped skipped"
    else
        fail "the serial module's arm64 suite on the kernel (status $code):"
        grep -E '^\[  FAILED  \]|Failure|^\[  SKIPPED' "$out" | head -n 20
    fi
}

echo "guest: $(uname -r), $(uname -m), $(nproc) processors"
serial_suite_on_the_kernel
talks_at_open 1 uart
talks_at_open 2 usb
lists_without_touching_lines
pis_serial0_link
exclusive_use 1 uart 2
exclusive_use 2 usb 1
bytes_both_ways 1 uart
bytes_both_ways 2 usb
every_rate 1 uart
connects_at_9600_8n1 1 uart "line 9600 8N1 dtr=1 rts=1"
connects_at_9600_8n1 2 usb "line 9600 8N1"
# In the walk, once the program has connected: its line as the device sees it.
walk_connected() {
    local expected="line 9600 8N1"
    [ "$1" != uart ] || expected+=" dtr=1 rts=1"
    check "$1: the program's Connect set the line to 9600 8N1 as the device sees it" "$expected" \
        "$(host line "$1")"
}
walk 1 uart 1 /dev/ttyAMA0
walk 2 usb 2 /dev/ttyUSB0
echo "guest: $failures failed"
