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

import sys
import tempfile

from quiztest.desktop import Failure, Run, TITLE

DOUBLE_CLICK_MS = 500  # the program's double-click time: presses further apart are new ones


def watched(watch, drive, scratch, case, command):
    """One run of the host, with the X server's record of it from the
    watcher's "ready" on: a run may map nothing, and its end before what a
    wait is for fails the wait."""
    return Run(watch, drive, scratch, case, [*command, case], first_page=False,
               from_ready=True, ends_waits=True, own_frame=True)


def maps(run):
    """Every window mapped, in order: [(window, title)]."""
    return [(line[2], line[3] if len(line) > 3 else "") for line in run.events("map")]


def wait_unmap(run, window):
    """Once the host has ended: its window's unmap, and so every event the
    server sent before it, is in the record."""
    run.wait_for(lambda: ["unmap", window] in [line[1:3] for line in run.events()],
                 f"the unmap of {window}", after_end=True)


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
    status = run.finish()
    if maps(run):
        run.fail(f"mapped {maps(run)}")
    if status != 0:
        run.fail(f"status {status}, not 0")
    return "the start-up form unloaded by its load: nothing mapped, status 0"


def stays(run, button):
    first = run.wait_page(0)
    for _ in range(3):
        # Each press past the double-click time: a press of its own.
        run.click(button, "sleep", DOUBLE_CLICK_MS + 100)
    last = run.wait_page(1)
    run.drive("close", last)
    # Up to the last window's unmap, in the server's order: whole.
    wait_unmap(run, last)
    status = run.finish()
    events = run.events()
    if maps(run) != [(first, TITLE), (last, TITLE)]:
        run.fail(f"mapped {maps(run)}, not the window pressed and the one its third press "
                 "turned to")
    turned = next(i for i, line in enumerate(events) if line[1:3] == ["map", last])
    if not mapped_until(events, first, turned):
        run.fail(f"{first} was unmapped before the third press turned to {last}")
    if status != 0:
        run.fail(f"status {status} after the close, not 0")
    return ("two presses showed forms unloaded by their load: nothing mapped, the window "
            "pressed stayed and turned on its third press; status 0")


def leaves(run, button):
    first = run.wait_page(0)
    run.click(button)
    wait_unmap(run, first)
    status = run.finish()
    if maps(run) != [(first, TITLE)]:
        run.fail(f"mapped {maps(run)}, not the window pressed alone")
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
                run = watched(watch, drive, scratch, case, command)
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
