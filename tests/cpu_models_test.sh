#!/usr/bin/env bash
# Which processors a Raspberry Pi build runs on: the built program started
# through qemu's user mode as each board's processor, with no display. On a
# processor that has every instruction of the build and of the libraries it
# loads, it gets as far as the toolkit, which says it has no display; on
# one that lacks an instruction it stops on an illegal instruction (SIGILL,
# status 132); any other signal is a failure of its own.
#   cpu_models_test.sh <qemu> <program> <board>=<cpu>:<runs|refused> ...
# Debian's armhf is ARMv7: its loader and libraries already use ARMv7
# instructions, so the ARMv6 of the Pi 1 and the Zero is refused whatever
# the program's own code is.
set -u
. "$(dirname "$0")/../scripts/lib/prelude.sh"
# Whatever the emulated program writes for the user, in a home of the test's.
own_home
qemu=$1 program=$2
shift 2
status=0
ulimit -c 0
for model in "$@"; do
    board=${model%%=*} cpu=${model#*=} expected=${cpu#*:} cpu=${cpu%%:*}
    said=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 120 "$qemu" -cpu "$cpu" -L / "$program" 2>&1)
    code=$?
    if [ $code -eq 132 ] || [[ $said == *"Illegal instruction"* ]]; then
        seen=refused
    elif { [ $code -lt 129 ] || [ $code -gt 192 ]; } && [[ $said == *"Unable to initialize GTK"* ]]; then
        seen=runs
    else
        seen="ended with status $code: $said"
    fi
    if [ "$seen" = "$expected" ]; then
        echo "ok: $board ($cpu): $seen"
    else
        echo "FAIL: $board ($cpu): $seen, expected $expected"
        status=1
    fi
done
exit $status
