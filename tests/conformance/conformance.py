#!/usr/bin/python3
"""Runs the table of cases every back end owes (cases.py) against one back
end, through its driver (drivers.py). Usage:

    conformance.py host PROGRAM [ARG...]   a conformance host program
    conformance.py term QUIZ-TEXT          the terminal program
    conformance.py x11 ...                 the Qt program on an X11 desktop (drivers_x11.py)
    conformance.py web PAGE OVERFLOW-PAGE [--engine firefox]
                                           the web page in a browser (drivers_web.py)
    conformance.py x11 QUIZ X11_WATCH X11_DRIVE
                                           the Qt program on an X11 desktop
    conformance.py --list                  each case's name and "timed" or
                                           "untimed" (cases.py's TIMED), a line each

Prints one line a case (passed, FAILED with why, skipped with the input the
back end lacks), then "N passed, N failed, N skipped". Exits 1 when a case
failed, 77 when every case was skipped. QUIZ_CONFORMANCE_CASES, a regular
expression, runs only the cases whose names it matches; one that matches no
case is an error (exit 2), never a run that passes or skips."""

import os
import re
import sys

from cases import CASES, TIMED
from drivers import Failure, HostDriver, TermDriver, Unsupported
from quiztest import alone


def make_driver(kind, args):
    if kind == "host":
        return lambda: HostDriver(args)
    if kind == "term":
        return lambda: TermDriver(args[0])
    if kind == "x11":
        from drivers_x11 import X11Driver, enter_desktop
        enter_desktop()
        return lambda: X11Driver(*args[:4])
    if kind == "web":
        import drivers_web  # takes a browser's --engine out of the command line
        return drivers_web.make([a for a in sys.argv[2:]])
    sys.exit(f"conformance.py: no driver named {kind!r}")


def main():
    if sys.argv[1:] == ["--list"]:
        names = [name for name, _ in CASES]
        unknown = TIMED.difference(names)
        if unknown or len(set(names)) != len(names):
            sys.exit(f"conformance.py: cases.py names timed cases it lacks {sorted(unknown)}"
                     " or a case twice")
        for name in names:
            print(name, "timed" if name in TIMED else "untimed")
        return 0
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    only = re.compile(os.environ.get("QUIZ_CONFORMANCE_CASES", ""))
    if not any(only.search(name) for name, _ in CASES):
        print(f"conformance.py: no case matches QUIZ_CONFORMANCE_CASES={only.pattern!r}",
              file=sys.stderr)
        return 2
    new_driver = make_driver(sys.argv[1], sys.argv[2:])
    passed = failed = skipped = 0
    for name, case in CASES:
        if not only.search(name):
            continue
        driver = new_driver()
        driver.timed = name in TIMED
        try:
            case(driver)
        except Unsupported as lacking:
            skipped += 1
            print(f"skipped {name}: the back end lacks {lacking}")
        except Failure as failure:
            failed += 1
            print(f"FAILED  {name}: {failure}")
        else:
            passed += 1
            print(f"passed  {name}")
        finally:
            alone.release()  # the tear-down is not timed
            driver.stop()
        sys.stdout.flush()
    print(f"{passed} passed, {failed} failed, {skipped} skipped")
    if failed:
        return 1
    return 77 if passed == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
