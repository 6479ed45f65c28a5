#!/usr/bin/env python3
"""wayland_first_frame.py RUNS OUT NAME=PROGRAM...: on the Wayland compositor
of WAYLAND_DISPLAY (weston, started with --debug), starts each program RUNS
times, interleaved, after three untimed starts each, and writes to
OUT/wayland_startup_NAME the milliseconds of each start: from before the
program is started to the compositor's handling of the first commit of a
buffer to a toplevel window titled "Form1". The compositor's protocol stream
(weston-debug proto) is written by weston itself into a pipe read here, so
the moment is the compositor's, not the program's own. Writes to
OUT/wayland_left_NAME, one line a start, how many processes the program
started were still running once it had ended (a session bus autolaunched,
say), and ends them. Exits non-zero when a start shows no frame within 20 s."""

import ctypes
import os
import re
import select
import signal
import subprocess
import sys
import time

WARMUPS = 3
PATIENCE_SECONDS = 20
REQUEST = re.compile(r"\[proto\] client (\S+) rq (\w+)@(\d+)\.(\w+)\((.*)\)\s*$")
NEW_ID = re.compile(r"new id (?:\w+|\[unknown\])@(\d+)")
PR_SET_CHILD_SUBREAPER = 36


def children():
    """The processes whose parent is this one."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = open(f"/proc/{entry}/stat").read()
        except OSError:
            continue
        # pid (name) state ppid ...: the name may hold blanks and parentheses.
        fields = stat[stat.rfind(")") + 2:].split()
        if len(fields) > 1 and int(fields[1]) == os.getpid():
            found.append(int(entry))
    return found


def end_leftovers(keep):
    """Reaps what has ended, then ends and reaps what the ended program left
    running (as a subreaper, this process inherits it, and what that starts
    as it ends); returns how many were running. `keep`: this script's own
    children."""
    ended = set()
    while True:
        try:
            while os.waitpid(-1, os.WNOHANG)[0] > 0:
                pass
        except ChildProcessError:
            pass
        left = [pid for pid in children() if pid not in keep]
        if not left:
            return len(ended)
        for pid in left:
            os.kill(pid, signal.SIGKILL)  # nothing can hold the end up
        for pid in left:
            os.waitpid(pid, 0)
        ended.update(left)


class Stream:
    """The compositor's protocol lines, read as they come."""

    def __init__(self):
        self.process = subprocess.Popen(["weston-debug", "proto"], stdout=subprocess.PIPE)
        self.pending = b""

    def line(self, deadline):
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.process.stdout], [], [], left)[0]:
                return None
            chunk = os.read(self.process.stdout.fileno(), 65536)
            if not chunk:
                return None
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode("utf-8", "replace")

    def close(self):
        self.process.terminate()
        self.process.wait()


class FirstFrame:
    """Follows one start's requests until a Form1 toplevel gets its first buffer."""

    def __init__(self):
        self.surfaces, self.toplevels, self.titled, self.attached = {}, {}, set(), set()

    def seen_in(self, line):
        match = REQUEST.search(line)
        if not match:
            return False
        client, interface, ident, request, arguments = match.groups()
        key = (client, int(ident))
        if interface == "xdg_wm_base" and request == "get_xdg_surface":
            surface = re.findall(r"wl_surface@(\d+)", arguments)[-1]
            self.surfaces[(client, int(NEW_ID.search(arguments).group(1)))] = int(surface)
        elif interface == "xdg_surface" and request == "get_toplevel":
            new = (client, int(NEW_ID.search(arguments).group(1)))
            self.toplevels[new] = self.surfaces.get(key)
        elif interface == "xdg_toplevel" and request == "set_title" and arguments == '"Form1"':
            if key in self.toplevels:
                self.titled.add((client, self.toplevels[key]))
        elif interface == "wl_surface" and request == "attach":
            if not arguments.startswith("nil"):
                self.attached.add(key)
        elif interface == "wl_surface" and request == "commit":
            return key in self.attached and key in self.titled
        return False


def start(program, stream):
    """The milliseconds to the first frame, and the processes left running."""
    frame = FirstFrame()
    begin = time.monotonic()
    child = subprocess.Popen([program], env=dict(os.environ, QT_QPA_PLATFORM="wayland"),
                             stdout=subprocess.DEVNULL)
    deadline = begin + PATIENCE_SECONDS
    elapsed = None
    while elapsed is None:
        line = stream.line(deadline)
        if line is None:
            break
        if frame.seen_in(line):
            elapsed = (time.monotonic() - begin) * 1e3
    child.send_signal(signal.SIGTERM)
    child.wait()
    left = end_leftovers({stream.process.pid})
    if elapsed is None:
        raise SystemExit(f"wayland_first_frame: no frame of Form1 from {program} within "
                         f"{PATIENCE_SECONDS} s")
    # What the ended program still sends cannot match the next start: each
    # start follows only the objects made after it.
    return elapsed, left


def main():
    runs, out, programs = int(sys.argv[1]), sys.argv[2], [a.split("=", 1) for a in sys.argv[3:]]
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    stream = Stream()
    try:
        # weston-debug's own request is the first line once the stream is on.
        if stream.line(time.monotonic() + PATIENCE_SECONDS) is None:
            raise SystemExit("wayland_first_frame: no protocol stream (weston without --debug?)")
        times = {name: [] for name, _ in programs}
        lefts = {name: [] for name, _ in programs}
        for run in range(WARMUPS + runs):
            for name, program in programs:
                elapsed, left = start(program, stream)
                if run >= WARMUPS:
                    times[name].append(elapsed)
                    lefts[name].append(left)
        for name, values in times.items():
            with open(os.path.join(out, f"wayland_startup_{name}"), "w") as file:
                file.write("".join(f"{value:.2f}\n" for value in values))
            with open(os.path.join(out, f"wayland_left_{name}"), "w") as file:
                file.write("".join(f"{value}\n" for value in lefts[name]))
    finally:
        stream.close()


if __name__ == "__main__":
    main()
