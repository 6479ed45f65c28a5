#!/usr/bin/python3
"""desktop.table_faults and goal_faults against small watcher logs, one
fault each: the judge of the desktop table's rows must see every fault it
is there for (a test's: a stuck turn; the benchmark's: a slow one), and
none in a clean run. Usage: desktop_table_test.py"""

import os
import sys
import tempfile

from quiztest import desktop  # noqa: E402

OLD, NEW = "0x100", "0x200"


def page(window, at, names=("WM_NAME Form1", "_NET_WM_NAME Form1")):
    return [f"{at} map {window} Form1"] + [f"{at} name {window} {n}" for n in names]


def run(old_goes=4.0, focus_at=12.0, names=None, extra=(), third=False, closed_at=400.0):
    """A turn pressed at 100 ms: the new page mapped at 110, the old one
    unmapped at 110 + old_goes, the focus on the new page at focus_at (None:
    never), the new page closed at closed_at."""
    lines = page(OLD, 0.0) + ["1.0 focus 0x100 Form1"]
    lines += page(NEW, 110.0, names) if names else page(NEW, 110.0)
    if third:
        lines += page("0x300", 111.0)
        lines += ["112.0 unmap 0x300 Form1"]
    if focus_at is not None:
        lines.append(f"{100.0 + focus_at} focus {NEW} Form1")
    lines.append(f"{110.0 + old_goes} unmap {OLD} Form1")
    lines += list(extra)
    lines.append(f"{closed_at} unmap {NEW} Form1")
    events = [line.split(" ", 3) for line in sorted(lines, key=lambda l: float(l.split()[0]))]
    return events


CASES = [
    # name, events, what a fault must say (None: no fault at all)
    ("a clean turn", run(), None),
    ("a slow turn within the bound", run(old_goes=80.0, focus_at=150.0), None),
    ("the old page up 1.2 s", run(old_goes=1200.0, closed_at=3000.0), "two quiz windows at once for more than 1000"),
    ("the focus 1.5 s after the press", run(focus_at=1500.0, closed_at=3000.0), "did not hold the focus"),
    ("never the focus", run(focus_at=None, closed_at=3000.0), "did not hold the focus"),
    ("the focus lost at once", run(extra=["130.0 focus 0x0 "]), "did not hold the focus"),
    ("the window manager's visible name",
     run(names=("WM_NAME Form1", "_NET_WM_NAME Form1", "_NET_WM_VISIBLE_NAME Form1 <2>")),
     "_NET_WM_VISIBLE_NAME 'Form1 <2>'"),
    ("no _NET_WM_NAME", run(names=("WM_NAME Form1",)), "no _NET_WM_NAME"),
    ("a wrong WM_NAME", run(names=("WM_NAME Form2", "_NET_WM_NAME Form1")), "WM_NAME 'Form2'"),
    ("the old page steps aside just before the new one is mapped",
     run(extra=["107.0 name 0x100 WM_NAME ", "107.1 name 0x100 _NET_WM_NAME "]), None),
    ("a page without a name, no page after it",
     run(extra=["200.0 name 0x200 WM_NAME ", "200.1 name 0x200 _NET_WM_NAME "]), "WM_NAME ''"),
    ("a page without a name, the next page only 1.2 s after",
     [line.split(" ", 3) for line in page(OLD, 0.0) + ["1.0 focus 0x100 Form1", "50.0 name 0x100 WM_NAME "]
      + page(NEW, 1250.0) + ["1260.0 focus 0x200 Form1", "1264.0 unmap 0x100 Form1",
                             "1600.0 unmap 0x200 Form1"]], "WM_NAME ''"),
    ("a page named again after stepping aside",
     run(extra=["107.0 name 0x100 WM_NAME ", "111.0 name 0x100 WM_NAME Form1 <2>"]),
     "WM_NAME 'Form1 <2>'"),
]

# The goals, judged on a row's recorded figures: name, turns (events), what
# the missed goal must say (None: every goal met).
GOALS = [
    ("a clean turn", [run()], None),
    ("the old page up 80 ms", [run(old_goes=80.0)], "two windows 80.0 ms > 50"),
    ("the old page up 20 ms in the median turn", [run(old_goes=20.0), run(), run(old_goes=20.0)],
     "median two windows 20.0 ms > 10"),
    ("one of three turns 20 ms", [run(old_goes=20.0), run(), run()], None),
    ("the focus 150 ms after the press", [run(focus_at=150.0)], "focus 150.0 ms > 100"),
    ("never the focus", [run(focus_at=None, old_goes=4.0)], "a page never focused"),
]


def main():
    failures = []
    for name, events, expected in CASES:
        faults = desktop.table_faults(events, [100.0])
        if expected is None and faults:
            failures.append(f"{name}: faults where there are none: {faults}")
        elif expected is not None and not any(expected in fault for fault in faults):
            failures.append(f"{name}: no fault saying {expected!r}, only {faults}")
    for name, runs, expected in GOALS:
        missed = desktop.goal_faults([desktop.table_figures(events, [100.0]) for events in runs])
        if expected is None and missed:
            failures.append(f"goals, {name}: missed where they are met: {missed}")
        elif expected is not None and not any(expected in goal for goal in missed):
            failures.append(f"goals, {name}: none missed saying {expected!r}, only {missed}")
    # A third window for a moment: a fault only where no window manager is.
    events = run(third=True)
    if any("mapped at once" in f for f in desktop.table_faults(events, [100.0])):
        failures.append("a third window counted against a window manager's desktop")
    if not any("3 quiz windows" in f for f in desktop.table_faults(events, [100.0],
                                                                    wm_present=False)):
        failures.append("a third window not seen without a window manager")
    # The figures of the row: the same turn, measured.
    figures = desktop.table_figures(run(old_goes=30.0, focus_at=40.0), [100.0])
    if (figures["turns"], round(figures["two_max"]), round(figures["focus_max"])) != (1, 30, 40):
        failures.append(f"figures of a 30 ms overlap and 40 ms focus: {figures}")
    # The watcher's log read while a line is half written: the half line
    # waits for the next read, it neither stops the reader nor counts.
    with tempfile.TemporaryDirectory() as scratch:
        reader = desktop.Run.__new__(desktop.Run)
        reader.log_path = os.path.join(scratch, "half.watch")
        with open(reader.log_path, "w") as log:
            log.write("0.5 ready\n1.0 map 0x100 Form1\n\n2.0 map 0x2")
        try:
            if reader.pages() != ["0x100"]:
                failures.append(f"a half-written log read as pages {reader.pages()}")
        except Exception as error:  # what the reader must not do
            failures.append(f"a half-written log stopped the reader: {error!r}")
    for failure in failures:
        print(f"FAILED: {failure}", file=sys.stderr)
    if not failures:
        print("ok: the desktop table's judge sees each fault, and none in a clean turn")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
