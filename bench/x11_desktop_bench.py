#!/usr/bin/python3
"""Page turns of the Qt quiz under openbox, from the X server's events: for
each press of Command1 (x11_drive's log of the press), the time to the new
window's first pixels (x11_watch's "frame", through DAMAGE), and the time
with no quiz window mapped (0 when the new window is mapped before the old
one goes), as quiztest.desktop counts them. Run inside
tests/support/session --x11 --wm openbox --beside.

Usage: x11_desktop_bench.py QUIZ X11_WATCH X11_DRIVE OUT_DIR WALKS
Writes OUT_DIR/desktop_turn_ms and OUT_DIR/desktop_gap_ms, one figure a line,
and OUT_DIR/desktop_foreign, the count of foreign focus or activation."""

import os
import sys
import time

from quiztest import desktop
from quiztest import fixture as quiz_fixture

KEY = ["ABC".index(key) + 1 for key in quiz_fixture.KEY]  # the key's option per question


def main():
    quiz, watch, drive, out, walks = sys.argv[1:6]
    turns, gaps, foreign = [], [], 0
    for walk in range(int(walks)):
        run = desktop.Run(watch, drive, out, f"desktop_walk{walk}", [quiz],
                          dict(os.environ, QT_QPA_PLATFORM="xcb"))
        presses = []
        for page in range(quiz_fixture.RESULT_PAGE):
            # Past the double-click time, as a reading user is.
            time.sleep(0.5)
            question = page - quiz_fixture.FIRST_QUESTION_PAGE
            if 0 <= question < len(KEY):
                run.click(quiz_fixture.mark(f"Option{KEY[question]}"))
            log = run.drive("at", run.window, *quiz_fixture.centre("Command1"), "press", "release")
            presses.append(next(float(line[0]) for line in log if line[1:] == ["press", "1"]))
            run.next_page()
        time.sleep(0.3)
        run.drive("close", run.window)
        run.finish()
        events = run.events()
        for frame, gap in desktop.turn_times(events, presses):
            turns.append(frame)
            gaps.append(gap)
        foreign += sum(1 for fault in desktop.desktop_faults(events)
                       if "went to" in fault or "became active" in fault)
    for name, values in (("desktop_turn_ms", turns), ("desktop_gap_ms", gaps)):
        with open(os.path.join(out, name), "w") as file:
            file.write("\n".join(f"{v:.3f}" for v in values) + "\n")
    with open(os.path.join(out, "desktop_foreign"), "w") as file:
        file.write(f"{foreign}\n")


if __name__ == "__main__":
    main()
