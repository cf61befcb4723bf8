#!/usr/bin/env python3
"""The host's side of the guest passes: boots the guest and plays its devices.

    host.py <image folder> <project folder> <guest script>
    host.py --arm64 <root folder> <image folder> <project folder> <guest script>
    host.py --raspi <initramfs> <image folder> <project folder> <guest script> [kernel argument ...]

The PC guest (qemu-system-x86_64, q35) has three serial ports, each backed by
a socket of this script's: ttyS0 (the console and the channel by which the
guest script asks for what only the host can do), ttyS1 (a 16550A UART) and
ttyUSB0 (an FTDI adapter on an xHCI controller); its root is this machine's.
The ARM guest (qemu-system-aarch64, virt, a Cortex-A72 as on a Pi 4) has
hvc0, a virtio console, for that channel, ttyAMA0 (a PL011 UART, the
Raspberry Pi's) and the same adapter; its root is <root folder>, Debian's
arm64 userspace. The Raspberry Pi 3 guest (qemu-system-aarch64, raspi3b,
with the Pi 3's device tree) has its two UARTs: ttyAMA0 (the PL011), its
console and that channel, and the mini UART (8250_bcm2835aux); its root is
the SD card of the image folder, its project the initramfs given, and the
kernel arguments after the script are added to its command line (as
8250.nr_uarts=1). A line "@@ <request>" from the guest is answered by one
line "@@ <answer>":

    send <uart|usb> <hex>     the device sends these bytes     -> ok
                              (on the Pi, uart is the mini UART, and what
                              it takes is what its driver wrote as data)
    take <uart|usb> <n> <ms>  what the device received since the last take,
                              waiting up to <ms> for <n> bytes -> got <hex>
    mark                      starts counting line changes     -> ok
    changes                   UART modem-control writes and USB control
                              requests since the mark          -> changes <n> <first>
    line <uart|usb>           the device's line as its driver last set it,
                              from qemu's traces     -> line <rate> <8N1> [dtr=<0|1> rts=<0|1>]
    unplug / plug             the adapter leaves or comes back -> ok
    done <status>             the guest has finished; its status ends this script

Everything else the guest prints goes to standard output as it comes.
"""
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

# The ARM guest's processors are emulated instruction by instruction.
BOOT_LIMIT_S = {"x86": 120, "arm64": 300, "raspi": 300}
PASS_LIMIT_S = {"x86": 600, "arm64": 1200, "raspi": 600}
# The clock of the virt machine's PL011 ("apb-pclk" in its device tree).
PL011_CLOCK_HZ = 24000000
# The mini UART's rate is its clock over 8 (divisor + 1) on a Pi; the 8250
# driver treats it as a 16550 whose base rate is that clock over 8, 50 MHz
# under qemu's raspi3b ("base_baud" in the kernel's log), and writes the
# 16550's divisor of that base.
MINI_UART_BASE_HZ = 50000000
# The mini UART's registers as qemu traces any device's writes: its I/O
# register (the divisor's low byte while DLAB is set), interrupt enable (the
# high byte), line control and modem control.
MINI_UART = re.compile(r"memory_region_ops_write .* addr 0x3f2150([0-9a-f]{2}) value 0x([0-9a-f]+) .*'bcm2835-aux'")


class Device:
    """One socket that a guest port's chardev connects to."""

    def __init__(self, listener):
        self.listener = listener
        self.conn = None
        self.received = bytearray()
        self.cond = threading.Condition()

    def accept(self):
        self.conn, _ = self.listener.accept()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while True:
            try:
                data = self.conn.recv(65536)
            except OSError:
                return
            if not data:
                return
            with self.cond:
                self.received += data
                self.cond.notify_all()

    def send(self, data):
        self.conn.sendall(data)

    def take(self, count, ms):
        deadline = time.monotonic() + ms / 1000.0
        with self.cond:
            while len(self.received) < count:
                left = deadline - time.monotonic()
                if left <= 0:
                    break
                self.cond.wait(left)
            got = bytes(self.received)
            self.received.clear()
        return got


class Qmp:
    def __init__(self, path):
        self.events = []
        for _ in range(200):
            try:
                self.sock = socket.socket(socket.AF_UNIX)
                self.sock.connect(path)
                break
            except OSError:
                time.sleep(0.05)
        else:
            raise RuntimeError("no QMP socket")
        self.file = self.sock.makefile("rw")
        self.file.readline()  # the greeting
        self.command("qmp_capabilities")

    def command(self, name, **args):
        self.file.write(json.dumps({"execute": name, "arguments": args}) + "\n")
        self.file.flush()
        while True:
            reply = json.loads(self.file.readline())
            if "event" in reply:
                self.events.append(reply["event"])
                continue
            if "error" in reply:
                raise RuntimeError(f"{name}: {reply['error']}")
            return reply.get("return")

    def wait_event(self, name, seconds):
        self.sock.settimeout(seconds)
        try:
            while name not in self.events:
                line = self.file.readline()
                if not line:
                    return False
                reply = json.loads(line)
                if "event" in reply:
                    self.events.append(reply["event"])
        except (socket.timeout, OSError):
            return False
        finally:
            self.sock.settimeout(None)
        self.events.remove(name)
        return True


class Traces:
    """qemu's trace lines, read from its standard error as they come."""

    def __init__(self, stream):
        self.lines = []
        self.lock = threading.Lock()
        # The bytes the mini UART's driver wrote to its transmit register.
        self.mini_sent = bytearray()
        self.mini_lcr = 0
        self.mini_cond = threading.Condition(self.lock)
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for raw in stream:
            line = raw.decode(errors="replace").rstrip("\n")
            # Of every device's writes, only the mini UART's are kept.
            if line.startswith("memory_region_ops_write") and "'bcm2835-aux'" not in line:
                continue
            with self.lock:
                self.lines.append(line)
                found = MINI_UART.search(line)
                if found:
                    register, value = found.group(1), int(found.group(2), 16)
                    if register == "4c":
                        self.mini_lcr = value
                    elif register == "40" and not self.mini_lcr & 0x80:
                        self.mini_sent.append(value)
                        self.mini_cond.notify_all()

    def take_mini_sent(self, count, ms):
        """As Device.take, of what the mini UART's driver sent."""
        deadline = time.monotonic() + ms / 1000.0
        with self.lock:
            while len(self.mini_sent) < count:
                left = deadline - time.monotonic()
                if left <= 0:
                    break
                self.mini_cond.wait(left)
            got = bytes(self.mini_sent)
            self.mini_sent.clear()
        return got

    def mark(self):
        with self.lock:
            return len(self.lines)

    def changes_since(self, mark):
        with self.lock:
            seen = self.lines[mark:]
        # A write to the 16550's modem control register (offset 4) or to the
        # PL011's control register (offset 0x30) is what moves DTR or RTS;
        # any control request to the adapter could.
        return [l for l in seen
                if ("serial_write" in l and " addr 0x04 " in l)
                or ("pl011_write" in l and " addr 0x00000030 " in l)
                or ("'bcm2835-aux'" in l and " addr 0x3f215050 " in l)
                or "usb_serial_handle_control" in l]

    def last(self, pattern):
        """The groups of the last trace line that matches."""
        with self.lock:
            for line in reversed(self.lines):
                found = re.search(pattern, line)
                if found:
                    return found.groups()
        return None

    def mini_uart_line(self):
        """The mini UART's rate, framing, DTR and RTS bits, replayed from its writes."""
        with self.lock:
            seen = list(self.lines)
        lcr = mcr = low = high = None
        for line in seen:
            found = MINI_UART.search(line)
            if not found:
                continue
            register, value = found.group(1), int(found.group(2), 16)
            if register == "4c":
                lcr = value
            elif register == "50":
                mcr = value
            elif register == "40" and lcr is not None and lcr & 0x80:
                low = value
            elif register == "44" and lcr is not None and lcr & 0x80:
                high = value
        if lcr is None or mcr is None or low is None or high is None:
            return "line unknown"
        divisor = (high << 8) | low
        baud = round(MINI_UART_BASE_HZ / divisor) if divisor else 0
        # The 16550's LCR: word length 0-1, two stop bits 2, parity 3, even 4.
        parity = ("E" if lcr & 0x10 else "O") if lcr & 0x08 else "N"
        framing = f"{(lcr & 3) + 5}{parity}{2 if lcr & 4 else 1}"
        return f"line {baud} {framing} dtr={mcr & 1} rts={(mcr >> 1) & 1}"

    def line(self, device):
        """Rate, framing (and for the PL011 DTR and RTS) as the driver last set them."""
        if device == "mini":
            return self.mini_uart_line()
        if device == "usb":
            baud = self.last(r"usb_serial_set_baud dev \S+ baud rate (\d+)")
            data = self.last(r"usb_serial_set_data dev \S+ parity (\S), data bits (\d+), stop bits (\d+)")
            if not baud or not data:
                return "line unknown"
            return f"line {baud[0]} {data[1]}{data[0]}{data[2]}"
        # The virt machine gives its PL011 no clock of qemu's (the trace's
        # rate is 0); the guest's device tree says 24 MHz, from which the
        # driver's divisors give the rate.
        divisors = self.last(r"pl011_baudrate_change .*ibrd: (\d+), fbrd: (\d+)")
        lcr = self.last(r"pl011_write addr 0x0000002c value 0x([0-9a-f]+)")
        cr = self.last(r"pl011_write addr 0x00000030 value 0x([0-9a-f]+)")
        if not divisors or not lcr or not cr:
            return "line unknown"
        ibrd, fbrd = int(divisors[0]), int(divisors[1])
        baud = round(PL011_CLOCK_HZ * 4 / (ibrd * 64 + fbrd)) if ibrd or fbrd else 0
        lcr, cr = int(lcr[0], 16), int(cr[0], 16)
        # UARTLCR_H: PEN 1, EPS 2, STP2 3, WLEN 5-6; UARTCR: DTR 10, RTS 11.
        parity = ("E" if lcr & 4 else "O") if lcr & 2 else "N"
        framing = f"{((lcr >> 5) & 3) + 5}{parity}{2 if lcr & 8 else 1}"
        return f"line {baud} {framing} dtr={(cr >> 10) & 1} rts={(cr >> 11) & 1}"


def main():
    args = sys.argv[1:]
    machine, root = "x86", "/"
    if args[0] in ("--arm64", "--raspi"):
        machine, root = args[0][2:], args[1]
        args = args[2:]
    image, project, script = args[:3]
    extra = " ".join(args[3:])
    # The folder of the devices' sockets goes however the run ends.
    work = tempfile.mkdtemp(prefix="tessal-vm-")
    try:
        return run_guest(machine, root, image, project, script, work, extra)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def qemu_command(machine, root, image, project, script, work, extra=""):
    """The guest's machine: its processors, console, UART and the adapter."""
    cmdline = (f"quiet loglevel=1 panic=-1 tessal.project={project} tessal.script={script}")
    if machine == "raspi":
        # The Pi 3 has four Cortex-A53s and 1 GiB, which the machine fixes.
        # The first -serial is the PL011, the second the mini UART; the card
        # is the root, the initramfs given (root) holds the project.
        return ["qemu-system-aarch64", "-M", "raspi3b", "-accel", "tcg,thread=multi",
                "-nodefaults", "-display", "none", "-no-reboot",
                "-kernel", os.path.join(image, "vmlinuz"), "-initrd", root,
                "-dtb", os.path.join(image, "bcm2837-rpi-3-b.dtb"),
                # qemu takes no read-only SD card: the guest's writes go to a
                # layer that qemu throws away (the guest mounts it read-only).
                "-drive", f"if=sd,format=raw,snapshot=on,file={os.path.join(image, 'sd.img')}",
                "-append", f"console=ttyAMA0 tessal.card=mmcblk0 {cmdline} {extra}".rstrip(),
                "-chardev", f"socket,id=console,path={work}/console.sock",
                "-serial", "chardev:console",
                "-chardev", f"socket,id=uart,path={work}/uart.sock",
                "-serial", "chardev:uart",
                "-qmp", f"unix:{work}/qmp.sock,server=on,wait=off",
                "-trace", "memory_region_ops_write"]
    common = ["-smp", "2", "-m", "2048", "-nodefaults", "-display", "none", "-no-reboot",
              "-kernel", os.path.join(image, "vmlinuz"), "-initrd", os.path.join(image, "initrd.img"),
              "-device", "qemu-xhci,id=xhci",
              "-chardev", f"socket,id=usb,path={work}/usb.sock",
              "-device", "usb-serial,chardev=usb,id=adapter,bus=xhci.0",
              "-fsdev", f"local,id=root,path={root},security_model=none,readonly=on,multidevs=remap",
              "-device", "virtio-9p-pci,fsdev=root,mount_tag=root",
              "-fsdev", f"local,id=project,path={project},security_model=none,readonly=on,multidevs=remap",
              "-device", "virtio-9p-pci,fsdev=project,mount_tag=project",
              "-qmp", f"unix:{work}/qmp.sock,server=on,wait=off",
              "-trace", "usb_serial_handle_control", "-trace", "usb_serial_set_baud",
              "-trace", "usb_serial_set_data"]
    if machine == "arm64":
        # The PL011 is the machine's one UART, the first -serial; the
        # console is a virtio console, so that the UART is free for the
        # program as a Pi's is once its console is turned off.
        return (["qemu-system-aarch64", "-M", "virt", "-accel", "tcg,thread=multi", "-cpu", "cortex-a72",
                 "-append", "console=hvc0 " + cmdline,
                 "-chardev", f"socket,id=console,path={work}/console.sock",
                 "-device", "virtio-serial-pci", "-device", "virtconsole,chardev=console",
                 "-chardev", f"socket,id=uart,path={work}/uart.sock",
                 "-serial", "chardev:uart",
                 "-trace", "pl011_write", "-trace", "pl011_baudrate_change"] + common)
    # Only a real KVM boots Debian's kernel; the paravirtual /dev/kvm that
    # some machines have does not.
    accel = "tcg,thread=multi"
    if os.access("/dev/kvm", os.W_OK) and any(os.path.isdir(f"/sys/module/{m}") for m in ("kvm_intel", "kvm_amd")):
        accel = "kvm"
    return (["qemu-system-x86_64", "-M", "q35", "-accel", accel, "-cpu", "max",
             "-append", "console=ttyS0 " + cmdline,
             "-chardev", f"socket,id=console,path={work}/console.sock",
             "-serial", "chardev:console",
             "-chardev", f"socket,id=uart,path={work}/uart.sock",
             "-device", "isa-serial,chardev=uart,index=1",
             "-trace", "serial_write"] + common)


def run_guest(machine, root, image, project, script, work, extra):
    devices = {}
    for name in ("console", "uart") if machine == "raspi" else ("console", "uart", "usb"):
        listener = socket.socket(socket.AF_UNIX)
        listener.bind(os.path.join(work, name + ".sock"))
        listener.listen(1)
        devices[name] = Device(listener)
    qmp_path = os.path.join(work, "qmp.sock")
    qemu = qemu_command(machine, root, image, project, script, work, extra)
    started = time.monotonic()
    vm = subprocess.Popen(qemu, stdin=subprocess.DEVNULL, stderr=subprocess.PIPE)
    traces = Traces(vm.stderr)
    for device in devices.values():
        device.listener.settimeout(30)
        device.accept()
    qmp = Qmp(qmp_path)
    console = devices["console"]

    status = None
    first_line = None
    pending = b""
    mark = 0
    try:
        while status is None:
            limit = BOOT_LIMIT_S[machine] if first_line is None else PASS_LIMIT_S[machine]
            if time.monotonic() - started > limit:
                print("host: the guest did not finish in time" if first_line else
                      "host: the guest did not start its script in time")
                status = 1
                break
            if vm.poll() is not None:
                print(f"host: qemu ended with status {vm.returncode}; it said:")
                for line in traces.lines[-20:]:
                    print("  " + line)
                status = 1
                break
            pending += console.take(1 << 20, 200)
            while b"\n" in pending:
                raw, pending = pending.split(b"\n", 1)
                line = raw.decode(errors="replace").rstrip("\r")
                if not line.startswith("@@ "):
                    print(line, flush=True)
                    continue
                if first_line is None:
                    first_line = time.monotonic() - started
                    print(f"host: guest's script asked its first question {first_line:.1f} s after qemu started",
                          flush=True)
                words = line[3:].split()
                answer = "ok"
                if words[0] == "send":
                    devices[words[1]].send(bytes.fromhex(words[2]))
                elif words[0] == "take" and machine == "raspi" and words[1] == "uart":
                    # qemu's mini UART has no divisor latch: it sends the
                    # divisor's low byte as data at each change of rate. What
                    # the device receives is what the driver wrote as data.
                    answer = "got " + traces.take_mini_sent(int(words[2]), int(words[3])).hex()
                    devices["uart"].take(0, 0)
                elif words[0] == "take":
                    answer = "got " + devices[words[1]].take(int(words[2]), int(words[3])).hex()
                elif words[0] == "mark":
                    mark = traces.mark()
                elif words[0] == "line":
                    answer = traces.line(words[1])
                elif words[0] == "changes":
                    seen = traces.changes_since(mark)
                    answer = f"changes {len(seen)} {seen[0] if seen else ''}".rstrip()
                elif words[0] == "unplug":
                    qmp.command("device_del", id="adapter")
                    answer = "ok" if qmp.wait_event("DEVICE_DELETED", 30) else "failed"
                elif words[0] == "plug":
                    qmp.command("device_add", driver="usb-serial", chardev="usb", id="adapter", bus="xhci.0")
                elif words[0] == "done":
                    status = int(words[1])
                    break
                else:
                    answer = "unknown"
                console.send(f"@@ {answer}\n".encode())
    finally:
        vm.kill()
        vm.wait()
    print(f"host: {time.monotonic() - started:.1f} s in all")
    return status


if __name__ == "__main__":
    sys.exit(main())
