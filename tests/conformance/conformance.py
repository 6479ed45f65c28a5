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

Prints one line a case (passed, FAILED with why, skipped with the input the
back end lacks), then "N passed, N failed, N skipped". Exits 1 when a case
failed, 77 when every case was skipped. QUIZ_CONFORMANCE_CASES, a regular
expression, runs only the cases whose names it matches."""

import os
import re
import sys

from cases import CASES
from drivers import Failure, HostDriver, TermDriver, Unsupported


def make_driver(kind, args):
    if kind == "host":
        return lambda: HostDriver(args)
    if kind == "term":
        return lambda: TermDriver(args[0])
    if kind == "x11":
        from drivers_x11 import X11Driver, enter_desktop
        enter_desktop()
        return lambda: X11Driver(*args[:3])
    if kind == "web":
        import drivers_web  # takes a browser's --engine out of the command line
        return drivers_web.make([a for a in sys.argv[2:]])
    sys.exit(f"conformance.py: no driver named {kind!r}")


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    new_driver = make_driver(sys.argv[1], sys.argv[2:])
    only = re.compile(os.environ.get("QUIZ_CONFORMANCE_CASES", ""))
    passed = failed = skipped = 0
    for name, case in CASES:
        if not only.search(name):
            continue
        driver = new_driver()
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
            driver.stop()
        sys.stdout.flush()
    print(f"{passed} passed, {failed} failed, {skipped} skipped")
    if failed:
        return 1
    return 77 if passed == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
