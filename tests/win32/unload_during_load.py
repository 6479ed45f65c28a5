#!/usr/bin/python3
"""Forms that unload themselves while they load (unload_during_load_host
under Wine, on a desktop with openbox alone, or with DESKTOP_WM=none on a
bare X server), judged from the X server's events (x11_watch) with the user
played through XTEST (x11_drive):

  start   nothing is ever mapped, and the run ends with status 0
  stays   two presses each show such a form: nothing more is mapped, the
          window pressed stays mapped and answers; its third press turns to
          one new window, which the close box ends with status 0
  leaves  the press unloads the window pressed first: it goes, nothing else
          is mapped, and the run ends with status 0 without a close

Usage: unload_during_load.py X11_WATCH X11_DRIVE BUTTON_X,BUTTON_Y COMMAND...
(COMMAND and a case's name start the host)."""

import os
import subprocess
import sys
import tempfile
import time

from quiztest.fixture import client_size

TITLE = "Form1"
# Ends only waits that would never end; no outcome depends on it.
PATIENCE_SECONDS = 60
DOUBLE_CLICK_MS = 500  # the program's double-click time: presses further apart are new ones


class Failure(Exception):
    pass


class Watched:
    """One run of the host, with the X server's record of it."""

    def __init__(self, watch, drive, scratch, case, command):
        self.case, self.drive_tool = case, drive
        self.log_path = os.path.join(scratch, f"{case}.watch")
        self.watch = subprocess.Popen([watch], stdout=open(self.log_path, "w"))
        self.program = None
        self.wait_for(lambda: self.events("ready"), "the watcher")
        self.program = subprocess.Popen([*command, case])

    def events(self, kind=None):
        """The watcher's lines from its "ready" on: the windows already up
        when it started (the window manager's) come before."""
        # Only whole lines: the watcher may be writing its last one.
        with open(self.log_path, encoding="utf-8", errors="replace") as log:
            lines = [line[:-1].split(" ", 3) for line in log if line.endswith("\n")]
        lines = [line for line in lines if len(line) >= 2]
        ready = next((i for i, line in enumerate(lines) if line[1] == "ready"), len(lines))
        return [line for line in lines[ready:] if kind in (None, line[1])]

    def shown(self):
        return "\n  ".join(" ".join(line) for line in self.events())

    def fail(self, what):
        raise Failure(f"{self.case}: {what}; the server showed:\n  {self.shown()}")

    def wait_for(self, probe, what, after_end=False):
        """Polls `probe` until it gives a value; unless `after_end`, the
        host's end before that is a failure."""
        deadline = time.monotonic() + PATIENCE_SECONDS
        while time.monotonic() < deadline:
            result = probe()
            if result:
                return result
            if not after_end and self.program is not None and self.program.poll() is not None:
                result = probe()
                if result:
                    return result
                self.fail(f"the host ended (status {self.program.returncode}) before {what}")
            time.sleep(0.01)
        self.fail(f"gave up waiting for {what}")

    def maps(self):
        """Every window mapped, in order: [(window, title)]."""
        return [(line[2], line[3] if len(line) > 3 else "") for line in self.events("map")]

    def wait_active(self, count):
        """The host's window number `count` (from 1) mapped and active;
        with no window manager, which names none active, mapped and drawn."""
        given = "frame" if os.environ.get("DESKTOP_WM") == "none" else "active"

        def up():
            maps = self.maps()
            if len(maps) < count:
                return None
            window = maps[count - 1][0]
            mapped = False
            for line in self.events():
                if line[1:3] == ["map", window]:
                    mapped = True
                elif line[1:3] == ["unmap", window]:
                    mapped = False
                elif line[1:3] == [given, window] and mapped:
                    return window
            return None
        return self.wait_for(up, f"window {count} mapped and {given}")

    def wait_unmap(self, window):
        """Once the host has ended: its window's unmap, and so every event
        the server sent before it, is in the record."""
        self.wait_for(lambda: ["unmap", window] in [line[1:3] for line in self.events()],
                      f"the unmap of {window}", after_end=True)

    def button_of(self, window, button):
        """The button's point in `window`: with no window manager Wine draws
        the frame in the X window itself, a fixed border round the client
        area and the caption above it."""
        if os.environ.get("DESKTOP_WM") != "none":
            return button
        info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
        size = dict(line.strip().split(": ", 1) for line in info.splitlines()
                    if line.strip().startswith(("Width:", "Height:")))
        if len(size) != 2:
            self.fail(f"xwininfo gave no size of {window}: {info.strip()}")
        width, height = client_size()
        border = (int(size["Width"]) - width) // 2
        return (button[0] + border, button[1] + int(size["Height"]) - height - border)

    def drive(self, *steps):
        done = subprocess.run([self.drive_tool, *map(str, steps)], capture_output=True, text=True)
        if done.returncode != 0:
            self.fail(f"x11_drive {' '.join(map(str, steps))}: {done.stderr.strip()}")

    def status(self):
        """The host's status once it has ended by itself."""
        try:
            return self.program.wait(PATIENCE_SECONDS)
        except subprocess.TimeoutExpired:
            self.fail("the host did not end")

    def end(self):
        for process in (self.program, self.watch):
            if process is not None and process.poll() is None:
                process.kill()
                process.wait()


def mapped_until(events, window, moment):
    """Whether `window` was mapped from its map to the event `moment` (an
    index into events) without a break."""
    mapped = None
    for line in events[:moment]:
        if line[1:3] == ["map", window]:
            mapped = True
        elif line[1:3] == ["unmap", window] and mapped:
            return False
    return mapped is True


def start(run, button):
    status = run.status()
    maps = run.maps()
    if maps:
        run.fail(f"mapped {maps}")
    if status != 0:
        run.fail(f"status {status}, not 0")
    return "the start-up form unloaded by its load: nothing mapped, status 0"


def stays(run, button):
    first = run.wait_active(1)
    point = run.button_of(first, button)
    for _ in range(3):
        # Each press past the double-click time: a press of its own.
        run.drive("at", first, *point, "click", "sleep", DOUBLE_CLICK_MS + 100)
    last = run.wait_active(2)
    run.drive("close", last)
    status = run.status()
    # Up to the last window's unmap, in the server's order: whole.
    run.wait_unmap(last)
    events = run.events()
    maps = run.maps()
    if maps != [(first, TITLE), (last, TITLE)]:
        run.fail(f"mapped {maps}, not the window pressed and the one its third press turned to")
    turned = next(i for i, line in enumerate(events) if line[1:3] == ["map", last])
    if not mapped_until(events, first, turned):
        run.fail(f"{first} was unmapped before the third press turned to {last}")
    if status != 0:
        run.fail(f"status {status} after the close, not 0")
    return ("two presses showed forms unloaded by their load: nothing mapped, the window "
            "pressed stayed and turned on its third press; status 0")


def leaves(run, button):
    first = run.wait_active(1)
    run.drive("at", first, *run.button_of(first, button), "click")
    status = run.status()
    run.wait_unmap(first)
    maps = run.maps()
    if maps != [(first, TITLE)]:
        run.fail(f"mapped {maps}, not the window pressed alone")
    if status != 0:
        run.fail(f"status {status}, not 0")
    return "the window pressed unloaded itself, then a form its load unloaded: none left, status 0"


CASES = {"start": start, "stays": stays, "leaves": leaves}


def main():
    if len(sys.argv) < 5:
        raise SystemExit(__doc__)
    watch, drive, button, command = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    button = tuple(int(v) for v in button.split(","))
    failed = 0
    with tempfile.TemporaryDirectory(prefix="unload-during-load-") as scratch:
        for case, check in CASES.items():
            run = None
            try:
                run = Watched(watch, drive, scratch, case, command)
                print(f"ok: {case}: {check(run, button)}", flush=True)
            except Failure as failure:
                print(f"FAIL: {failure}", flush=True)
                failed += 1
            finally:
                if run is not None:
                    run.end()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
