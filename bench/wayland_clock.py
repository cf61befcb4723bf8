"""Times a program's start as its user sees it on a Wayland compositor (sway):
from the exec to the map of its first top-level window, with the program's
peak memory at the map. A Wayland window maps with the first frame the
program commits into it, so the map is also the first frame.

  wayland_clock.py [--leave] <program> [argument ...]

Prints one line, "map_ms frame_ms peak_rss_kb pid window", as
bench/window_clock.cpp does on X11, and then ends the program, or with
--leave lets it run on (its pid and its window's container id are on the
line). The compositor's window events are subscribed to before the program
starts, through its IPC socket ($SWAYSOCK), so no map is missed.
"""
import json
import os
import select
import signal
import socket
import struct
import sys
import time

MAGIC = b"i3-ipc"
SUBSCRIBE = 2
WINDOW_EVENT = 0x80000003
PATIENCE = 60.0  # seconds


def send(sock, kind, payload):
    data = payload.encode()
    sock.sendall(MAGIC + struct.pack("=II", len(data), kind) + data)


def receive(sock):
    header = b""
    while len(header) < 14:
        chunk = sock.recv(14 - len(header))
        if not chunk:
            raise EOFError("the compositor closed its socket")
        header += chunk
    length, kind = struct.unpack("=II", header[6:])
    body = b""
    while len(body) < length:
        chunk = sock.recv(length - len(body))
        if not chunk:
            raise EOFError("the compositor closed its socket")
        body += chunk
    return kind, json.loads(body)


def peak_rss_kb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def main():
    args = sys.argv[1:]
    leave = bool(args) and args[0] == "--leave"
    if leave:
        args = args[1:]
    if not args:
        sys.exit("usage: wayland_clock.py [--leave] <program> [argument ...]")
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock.connect(os.environ["SWAYSOCK"])
    send(sock, SUBSCRIBE, '["window"]')
    kind, reply = receive(sock)
    if not reply.get("success"):
        sys.exit("the compositor refused the subscription")
    start = time.monotonic()
    pid = os.posix_spawnp(args[0], args, os.environ)
    end = start + PATIENCE
    while True:
        left = end - time.monotonic()
        if left <= 0 or not select.select([sock], [], [], left)[0]:
            os.kill(pid, signal.SIGKILL)
            sys.exit("no window within %d s" % PATIENCE)
        kind, event = receive(sock)
        container = event.get("container", {})
        if kind == WINDOW_EVENT and event.get("change") == "new" and container.get("pid") == pid:
            mapped = (time.monotonic() - start) * 1000
            break
    rss = peak_rss_kb(pid)
    print("%.1f %.1f %d %d %d" % (mapped, mapped, rss, pid, container["id"]), flush=True)
    if not leave:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)


main()
