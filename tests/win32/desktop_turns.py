#!/usr/bin/python3
"""A quiz program's page turns on a desktop (tests/support/session --wm:
openbox, the xterm "Beside" active when the quiz starts), driven through
XTEST (x11_drive) and watched from the X server's events (x11_watch).
Page by page it waits for the quiz's newest window to be mapped and active
(and no window more) and acts on it:

  --mode press        one click on the button a page, Shift typed 1 to 70 ms
                      after each
  --mode double:GAP   a double click a page, GAP ms between the clicks (0:
                      all four events at once)
  --mode triple:GAP   a triple click a page, GAP ms between the clicks
  --mode clicks:N@GAP,...  page by page in turn (round the list) N clicks
                      GAP ms apart: 2@30,3@250 a double click on page 0, a
                      triple on page 1, a double on page 2...
  --mode keys:SCRIPT  per page (separated by '/') the keys to type,
                      blank-separated X key names (Return, Down...)
  --mode keyboard     the keyboard walk (KEYBOARD_WALK), which scores what
                      `desktop_turns.py --keyboard-score` prints
  --close alt+F4|none how to close on the result page: Alt+F4 typed (input,
                      handled after every earlier press), or not at all
                      (COMMAND ends the program itself)
  --button X,Y        the button's centre in the window
  --elsewhere X,Y     another point on the button, far enough from the centre
                      that presses there and at the centre are no double
                      click: page by page the presses alternate between the
                      two. Without it every press waits past the
                      double-click time since the last
  --times FILE        appends per turn "first_frame_ms gap_ms"
  --answers A,B,...   in the clicking modes, on each question page first a
                      click on that option (1 to 3) of the question
  --table WM          a row of the desktop table on window manager WM
                      (session --wm): also what every desktop must show
                      in every turn (desktop.table_faults), the focus too
  --figures FILE      appends the run's figures, one JSON object
  --icon PAGE,...     on those pages the server holds the program's icon for
                      the page: _NET_WM_ICON has the 32 and 16 pixel images
                      of the art in res/ (icon-32.txt, icon-16.txt)

From the first page to the close: a quiz window mapped at every moment, no
other window active, every key typed in the quiz and none beside, a
window a page of the quiz (the tests' fixture) in all, each of a fixed
size, and COMMAND's status 0.

Usage: desktop_turns.py X11_WATCH X11_DRIVE [OPTION VALUE]... -- COMMAND...
       desktop_turns.py --keyboard-score"""

import json
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from quiztest import alone, desktop  # noqa: E402
from quiztest.desktop import Failure  # noqa: E402
from quiztest import fixture as quiz  # noqa: E402

PAGES = quiz.RESULT_PAGE  # presses from page 0 to the result page
DOUBLE_CLICK_MS = 500  # the program's double-click time
SETTLE_MS = 300  # after a multiple click's last click, before the next page is judged
# Shift, harmless wherever it lands, this many ms after a press.
SHIFT_AFTER_MS = [1, 3, 6, 10, 15, 20, 25, 30, 40, 50, 60, 70]
# The keyboard walk: Enter and Space on a page's first focus (the pages
# before the first question), then a question's keys and the answer they
# give: the arrows choose (from Option1 with nothing chosen Down chooses B
# and Up C), Tab never does. Questions past the list are left unanswered.
KEYBOARD_FIRST_PAGES = ["Return", "space"]
KEYBOARD_WALK = [("Tab Tab Tab Return", "-"), ("Down Tab Return", "B"),
                 ("Down Up Tab Return", "A"), ("Down Tab Return", "B"), ("Up Tab Return", "C"),
                 ("Down Tab Return", "B"), ("Down Down Tab Return", "C"),
                 ("Up Tab Return", "C"), ("Down Up Tab Return", "A"), ("Down Tab Return", "B")]
UNANSWERED = ("Tab Return", "-")


def keyboard_walk():
    """(keys a page, answers a question) of the keyboard walk."""
    questions = len(quiz.KEY)
    walk = (KEYBOARD_WALK + [UNANSWERED] * questions)[:questions]
    pages = KEYBOARD_FIRST_PAGES[:quiz.FIRST_QUESTION_PAGE]
    pages += ["Return"] * (quiz.FIRST_QUESTION_PAGE - len(pages))
    return pages + [keys for keys, _ in walk], [answer for _, answer in walk]


def parse(argv):
    if argv[1:] == ["--keyboard-score"]:
        print(quiz.score_of(keyboard_walk()[1]))
        raise SystemExit(0)
    if "--" not in argv or len(argv) < 4:
        raise SystemExit(__doc__)
    split = argv.index("--")
    options = {"--mode": "press", "--close": "alt+F4", "--button": None, "--elsewhere": None,
               "--times": None, "--answers": None, "--table": None, "--figures": None,
               "--icon": None}
    pairs = argv[3:split]
    if len(pairs) % 2 or any(name not in options for name in pairs[::2]):
        raise SystemExit(__doc__)
    options.update(zip(pairs[::2], pairs[1::2]))
    mode = options["--mode"]
    keys = mode == "keyboard" or mode.startswith("keys:")
    if not (mode == "press" or keys or mode.startswith(("double:", "triple:", "clicks:"))) or \
            options["--close"] not in ("alt+F4", "none") or \
            (not keys and options["--button"] is None):
        raise SystemExit(__doc__)
    return argv[1], argv[2], options, argv[split + 1:]


def click_plan(mode):
    """[(clicks, gap ms)] for the clicking modes, page by page round."""
    if mode.startswith("clicks:"):
        return [tuple(int(v) for v in step.split("@")) for step in mode[7:].split(",")]
    return [(2 if mode.startswith("double:") else 3, int(mode[7:]))]


def option_point(option):
    """Where a click chooses the option, in the window."""
    return quiz.mark(f"Option{option}")


def art_icons():
    """{size: [ARGB of each pixel, row by row]} of the program's icon art;
    transparent pixels are None."""
    sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "res"))
    import make_icons
    palette, arts = make_icons.load()
    icons = {}
    for size in arts:
        pixels = b"".join(make_icons.rgba_rows(palette, arts, size))
        icons[size] = [None if a == 0 else 0xFF000000 | r << 16 | g << 8 | b
                       for r, g, b, a in zip(*[iter(pixels)] * 4)]
    return icons


def icon_faults(window, expected):
    """What the server's _NET_WM_ICON of the window lacks of the art."""
    shown = subprocess.run(["xprop", "-id", window, "-notype", "32c", "_NET_WM_ICON"],
                           capture_output=True, text=True).stdout
    if "=" not in shown:
        return [f"{window} has no icon: {shown.strip() or 'xprop failed'}"]
    values = [int(value) for value in shown.split("=", 1)[1].split(",")]
    images = {}
    while len(values) >= 2:
        width, height = values[:2]
        images[(width, height)] = values[2:2 + width * height]
        values = values[2 + width * height:]
    faults = []
    for size, pixels in expected.items():
        got = images.get((size, size))
        if got is None:
            faults.append(f"{window}'s icon has no {size}x{size} image, only {sorted(images)}")
            continue
        wrong = [index for index, (want, have) in enumerate(zip(pixels, got))
                 if (have >> 24 != 0 if want is None else have != want)]
        if wrong or len(got) != len(pixels):
            faults.append(f"{window}'s {size}x{size} icon is not the art: {len(wrong)} pixels "
                          f"differ, the first at {divmod(wrong[0], size)[::-1] if wrong else '-'}")
    return faults


def shift_after_press():
    steps, at = [], 0
    for offset in SHIFT_AFTER_MS:
        steps += ["sleep", offset - at, "key", "Shift_L"]
        at = offset
    return steps


def main():
    watch, drive, options, command = parse(sys.argv)
    mode = options["--mode"]
    button = tuple(int(v) for v in options["--button"].split(",")) if options["--button"] else None
    elsewhere = tuple(int(v) for v in options["--elsewhere"].split(",")) \
        if options["--elsewhere"] else None
    script = mode[5:].split("/") if mode.startswith("keys:") else \
        keyboard_walk()[0] if mode == "keyboard" else []
    answers = [int(a) for a in options["--answers"].split(",")] if options["--answers"] else []
    if options["--table"]:
        desktop.PATIENCE_SECONDS = desktop.TABLE_PATIENCE_SECONDS
    scratch = tempfile.mkdtemp(prefix="desktop-turns-")
    run = None
    recorded = False
    try:
        # From the program's start to its end: the desktop's set-up and
        # tear-down are not timed.
        alone.hold()
        run = desktop.Run(watch, drive, scratch, "turns", command, own_frame=True)
        presses, faults = [], []
        icon_pages = [int(page) for page in (options["--icon"] or "").split(",") if page]
        expected_icons = art_icons() if icon_pages else None
        for page in range(PAGES + 1):
            window = run.wait_page(page)
            if page in icon_pages:
                faults += icon_faults(window, expected_icons)
            if page == PAGES:
                break
            if mode == "keyboard" or mode.startswith("keys:"):
                run.keys(*(script[page].split() if page < len(script) else []))
                continue
            if presses and elsewhere is None:
                # Past the double-click time since the last press.
                left = presses[-1] + DOUBLE_CLICK_MS + 100 - time.monotonic() * 1e3
                time.sleep(max(0.0, left / 1e3))
            at = elsewhere if elsewhere is not None and page % 2 else button
            question = page - quiz.FIRST_QUESTION_PAGE
            if 0 <= question < len(answers):
                run.click(option_point(answers[question]))
            if mode == "press":
                log = run.click(at, *shift_after_press())
            else:
                clicks, gap = click_plan(mode)[page % len(click_plan(mode))]
                log = run.click(at, *((["sleep", gap] if gap else []) + ["click"]) * (clicks - 1))
                # Until a page a later click of the lot turned would long be
                # up: the next page's wait then counts it.
                last = max(float(line[0]) for line in log if line[1:2] == ["press"])
                time.sleep(max(0.0, last + SETTLE_MS - time.monotonic() * 1e3) / 1e3)
                if len(run.pages()) > page + 2:
                    raise Failure(f"the {clicks} clicks on page {page} turned "
                                  f"{len(run.pages()) - page - 1} pages; the server showed:\n"
                                  f"  {run.shown()}")
            # The last press of the lot: a multi-click's interval runs from it.
            presses.append(max(float(line[0]) for line in log if line[1:2] == ["press"]))
        if options["--close"] == "alt+F4":
            run.keys("Alt_L+F4")
        status = run.finish()
        alone.release()
        # Not the focus itself: Wine may take an old page's window before
        # openbox has focused the new one, and openbox then holds the focus
        # for some ms; where each key typed lands shows where it matters.
        faults += run.faults(PAGES + 1, focus=False)
        if status != 0:
            faults.append(f"the program ended with status {status}")
        events = run.events()
        wm = options["--table"]
        if wm:
            # The focus itself here: within its time the new page holds it.
            faults += desktop.table_faults(events, run.presses, wm_present=wm != "none")
            if run.misdirected:
                faults.append("clicks under another window: " + ", ".join(run.misdirected))
        if options["--figures"]:
            recorded = True
            with open(options["--figures"], "a") as file:
                file.write(json.dumps(dict(desktop.table_figures(events, run.presses),
                                           program="win32", wm=wm or "openbox", run=mode,
                                           pages=len(run.pages()), expected=PAGES + 1,
                                           score_ok=status == 0, faults=faults)) + "\n")
        times = desktop.turn_times(events, presses)
        gaps = [gap for _, gap in times]
        print(f"quiz windows {len(run.pages())}, turns timed {len(times)}, time without a "
              f"quiz window {sum(gaps):.1f} ms, keys typed {run.typed}, "
              f"no active window {desktop.blank_activations(events)} times")
        if options["--times"]:
            with open(options["--times"], "a") as file:
                file.writelines(f"{frame:.3f} {gap:.3f}\n" for frame, gap in times)
        if faults:
            raise Failure("; ".join(faults) + f"; the server showed:\n  {run.shown()}")
    except Failure as failure:
        print(f"FAIL: {failure}")
        if run is not None and options["--figures"] and not recorded:
            # Stuck before its end: what the server showed up to there.
            with open(options["--figures"], "a") as file:
                file.write(json.dumps(dict(desktop.table_figures(run.events(), run.presses),
                                           program="win32", wm=options["--table"] or "openbox",
                                           run=mode, pages=len(run.pages()), stuck=True,
                                           faults=[str(failure)[:2000]])) + "\n")
        return 1
    finally:
        alone.release()
        if run is not None:
            run.end()
        shutil.rmtree(scratch, ignore_errors=True)
    print(f"ok: {PAGES} pages turned as one window each, seamlessly")
    return 0


if __name__ == "__main__":
    sys.exit(main())
