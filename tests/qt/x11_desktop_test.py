#!/usr/bin/python3
"""The Qt quiz on an X11 desktop: openbox, an xterm beside the quiz, input
through XTEST (x11_drive) and what the server shows recorded from its events
(x11_watch). In every run, from the first page to the user's close: a quiz
window is mapped at every moment, the keyboard focus and the active window
never go to the other program, and every key typed reaches the quiz, none
the program beside. Beyond that each case
checks its own outcome: how many pages came up, and the score the result page
shows (read through the accessibility tree).

With --wm NAME it is that window manager's row of the desktop table
(tests/support/session --wm): the same cases, triple clicks too,
and in every turn what every desktop must show (desktop.table_faults: the
old page gone and the new one focused, not left for a timer; every name
"Form1"). How soon is a figure, not a verdict: DESKTOP_TABLE_FIGURES=FILE
appends each run's figures to FILE, one JSON object a line, which the
benchmark's desktop table judges against the goals.

Usage: x11_desktop_test.py [--wm NAME] QUIZ X11_WATCH X11_DRIVE
Exits 77 where a tool it needs is not installed or the window manager
cannot start here."""

import json

import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.realpath(__file__))
SUPPORT = os.path.join(HERE, "..", "support")
from quiztest import alone, desktop  # noqa: E402
from quiztest.desktop import Failure  # noqa: E402
from quiztest import fixture as quiz  # noqa: E402
KEY = ["ABC".index(key) + 1 for key in quiz.KEY]  # the key's option per question, 1 to 3
QUESTION_PAGES = range(quiz.FIRST_QUESTION_PAGE, quiz.RESULT_PAGE)
BUTTON = quiz.centre("Command1")  # in the window
BUTTON_ELSEWHERE = quiz.elsewhere("Command1")
# After a multiple click, before the next input (table rows): time for a
# page that a later click of the lot turned to show, before the pages are
# counted (the run's count at its end sees a later one all the same).
SETTLE_MS = 150


def option_point(option):
    return quiz.mark(f"Option{option}")


def downs(option):
    """Down presses from Option1 with nothing chosen to `option` (1 to 3):
    the first Down chooses Option2."""
    return ["Down"] * ((option + 1) % 3 + 1)


def skip(why):
    print(f"skipped: {why}", file=sys.stderr)
    sys.exit(77)


def inside_session(wm):
    """Re-runs this script on its own Xvfb, session bus and desktop."""
    for tool in ("Xvfb", "dbus-daemon", "xterm", "xprop") + (() if wm else ("openbox",)):
        if shutil.which(tool) is None:
            skip(f"{tool} is not installed")
    try:
        import pyatspi  # noqa: F401
    except ImportError:
        skip("python3-pyatspi is not installed")
    env = dict(os.environ, X11_DESKTOP_TEST_INSIDE="1", X11_DESKTOP_TABLE_WM=wm or "",
               XDG_RUNTIME_DIR=tempfile.mkdtemp(prefix="x11-desktop-"))
    env.pop("QT_QPA_PLATFORM", None)
    command = [os.path.join(SUPPORT, "session"), "--x11", "--buses", "--wm", wm or "openbox",
               "--beside", "--", sys.executable, *sys.argv]
    status = subprocess.call(command, env=env)
    shutil.rmtree(env["XDG_RUNTIME_DIR"], ignore_errors=True)
    sys.exit(status)


def quiz_run(tools, name):
    """One run of the quiz, from its start to the user's close."""
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               QT_ACCESSIBILITY="1")
    run = desktop.Run(tools.watch, tools.drive, tools.scratch, name, [tools.quiz], env)
    tools.runs.append(run)
    return run


def result_text(run):
    import pyatspi
    def probe():
        screen = pyatspi.Registry.getDesktop(0)
        for i in range(screen.childCount):
            app = screen.getChildAtIndex(i)
            if app is None or app.name != "quiz":
                continue
            for w in range(app.childCount):
                window = app.getChildAtIndex(w)
                labels = [window.getChildAtIndex(c) for c in range(window.childCount)]
                shown = [c for c in labels if c is not None and
                         c.getState().contains(pyatspi.STATE_SHOWING)]
                if len(shown) == 1 and shown[0].name.startswith("您的得分是"):
                    return shown[0].name
        return None
    return run.wait_for(probe, "the result page in the accessibility tree")


class Tools:
    def __init__(self, argv, wm):
        self.quiz, self.watch, self.drive = argv[1:4]
        self.wm = wm  # a row of the desktop table, or None
        self.scratch = tempfile.mkdtemp(prefix="x11-desktop-test-")
        self.figures = []
        self.runs = []


def walk_to(run, page, answer=True):
    """From page 0 to `page` by keyboard: Space on the button, Down to choose
    (from Option1 with nothing chosen Down chooses B), Tab to the button."""
    for current in range(page):
        if current in QUESTION_PAGES and answer:
            run.keys(*downs(KEY[current - quiz.FIRST_QUESTION_PAGE]), "Tab", "space")
        elif current in QUESTION_PAGES:
            run.keys("Tab", "space")
        else:
            run.keys("space")
        run.next_page()


def check(run, tools, pages, score=None):
    text = result_text(run) if score is not None else None
    status = run.close()
    faults = run.faults(pages)
    if text is not None and text != quiz.result_text(score):
        faults.insert(0, f"the result page says {text!r}, not {score}")
    if status != 0:
        faults.append(f"the program ended with status {status}")
    faults += getattr(run, "more_faults", [])
    turned = getattr(run, "turned", None)
    if turned is not None and turned != 1:
        faults.append(f"the clicks turned {turned} pages, not one")
    events = run.events()
    if tools.wm:
        faults += desktop.table_faults(events, run.presses, wm_present=tools.wm != "none")
        if run.misdirected:
            faults.append("clicks under another window: " + ", ".join(run.misdirected))
    tools.figures.append((run.name, desktop.blank_activations(events)))
    record(run, tools, expected=pages, turned=turned,
           score_ok=score is None or text == quiz.result_text(score), faults=faults)
    if faults:
        raise Failure(f"{run.name}: " + "; ".join(faults) + f"; the server showed:\n  {run.shown()}")
    print(f"ok: {run.name}: {pages} pages, no gap, no foreign focus, every key in the quiz",
          flush=True)


def record(run, tools, **figures):
    """The run's figures for the desktop table (DESKTOP_TABLE_FIGURES), once."""
    if not os.environ.get("DESKTOP_TABLE_FIGURES") or getattr(run, "recorded", False):
        return
    run.recorded = True
    events = run.events()
    with open(os.environ["DESKTOP_TABLE_FIGURES"], "a") as file:
        file.write(json.dumps(dict(desktop.table_figures(events, run.presses), program="qt",
                                   wm=tools.wm or "openbox", run=run.name,
                                   pages=len(run.pages()), **figures)) + "\n")


def mouse_walk_with_keys(tools):
    """The whole quiz by mouse, answered by the key; after every press the
    user types on at once (x, which the quiz ignores), 1 to 70 ms later."""
    run = quiz_run(tools, "mouse walk, keys typed after every press")
    typed = ["sleep", 1, "key", "x", "sleep", 4, "key", "x", "sleep", 5, "key", "x",
             "sleep", 10, "key", "x", "sleep", 20, "key", "x", "sleep", 30, "key", "x"]
    for page in range(quiz.RESULT_PAGE):
        if page in QUESTION_PAGES:
            run.click(option_point(KEY[page - quiz.FIRST_QUESTION_PAGE]))
        # Pages 0 and 1 have only the button: a quick second press at the
        # same point would be a double click.
        run.click(BUTTON_ELSEWHERE if page % 2 else BUTTON, *typed)
        # The next click is aimed at the page shown: mapped, and taken in by
        # the manager. A compositing one (mutter) hands a press to the
        # window its own picture shows there, and eats it where that picture
        # has no window yet: on a loaded machine for tens of ms after the map.
        run.wait_page(page + 1)
    check(run, tools, quiz.PAGE_COUNT, score=quiz.MAX_SCORE)


def keys_after_press_land(tools, delay):
    """Space typed `delay` ms after the click on page 0's button presses page
    1's button (its first focus): the key reaches the new page. (A key sent
    in the same write as the click, or 1 ms after it on a loaded machine, can
    reach Qt before the click's release: it then presses page 0's button
    together with the click, so the earliest delay tried is 5 ms.)"""
    run = quiz_run(tools, f"space {delay} ms after the press")
    log = run.click(BUTTON, *(["sleep", delay] if delay else []), "key", "space")
    run.wait_pages(3)
    # The Space turns page 1: that turn is timed from it, or from page 1's
    # map where the key came first (it acts on page 1, not before it is up).
    typed = max(float(line[0]) for line in log if line[1:2] == ["key"])
    page_1 = [float(line[0]) for line in run.events("map") if line[3:] == [desktop.TITLE]][1]
    run.presses.append(max(typed, page_1))
    check(run, tools, 3)


def double_click(tools, delay, on_hand_in, clicks=2):
    """A double (or triple) click, `delay` ms between the clicks (0: all the
    events at once), turns one page: on page 0, Space then shows that page 2
    follows page 1; on "交卷" the result page stays, with the score."""
    where = "交卷" if on_hand_in else "page 0"
    run = quiz_run(tools, f"{'double' if clicks == 2 else 'triple'} click {delay} ms on {where}")
    gap = ["sleep", delay] if delay else []
    more = (gap + ["click"]) * (clicks - 1)
    if on_hand_in:
        walk_to(run, quiz.RESULT_PAGE - 1)
        run.keys(*downs(KEY[-1]))  # the key's answer to the last question
        run.click(BUTTON, *more)
        run.wait_pages(quiz.PAGE_COUNT)
        check(run, tools, quiz.PAGE_COUNT, score=quiz.MAX_SCORE)
    else:
        log = run.click(BUTTON, *more)
        run.next_page()
        if tools.wm:
            # Once a page turned by a later click of the lot would long be
            # up: exactly one page turned (Space typed during such a turn
            # would be dropped, and the count after it would hide it).
            last = max(float(line[0]) for line in log if line[1:2] == ["press"])
            time.sleep(max(0.0, last + SETTLE_MS - time.monotonic() * 1e3) / 1e3)
            run.turned = len(run.pages()) - 1
        run.keys("space")
        run.wait_pages(3)
        check(run, tools, 3)


def keyboard_walk(tools):
    """Enter presses the button where it has the first focus (pages 0 and 1)
    and after Tab; the arrows choose. Some answers wrong, one left out: an
    exact score."""
    run = quiz_run(tools, "keyboard walk by Enter and arrows")
    allowed = subprocess.run(["xprop", "-id", run.window, "_NET_WM_ALLOWED_ACTIONS"],
                             capture_output=True, text=True, check=True).stdout
    offered = [action for action in ("_NET_WM_ACTION_MAXIMIZE_HORZ",
                                     "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE")
               if action in allowed]
    # By the key but every third question, which takes the option after the
    # key's, and the fifth, left out.
    answers = [None if i == 4 else key % 3 + 1 if i % 3 == 1 else key for i, key in enumerate(KEY)]
    for page in range(quiz.RESULT_PAGE):
        if page in QUESTION_PAGES and answers[page - quiz.FIRST_QUESTION_PAGE] is not None:
            run.keys(*downs(answers[page - quiz.FIRST_QUESTION_PAGE]))
        run.keys(*(["Tab"] if page in QUESTION_PAGES else []), "Return")
        run.next_page()
    # Known at the start; the walk goes on to show the rest.
    run.more_faults = [f"the window manager offers {action}: {allowed.strip()}"
                       for action in offered]
    score = quiz.score_of(["-ABC"[answer or 0] for answer in answers])
    check(run, tools, quiz.PAGE_COUNT, score=score)


def main():
    wm = None
    if sys.argv[1:2] == ["--wm"] and len(sys.argv) > 2:
        wm = sys.argv[2]
        del sys.argv[1:3]
    if os.environ.get("X11_DESKTOP_TEST_INSIDE") != "1":
        if len(sys.argv) != 4:
            print(__doc__, file=sys.stderr)
            return 2
        inside_session(wm)
    wm = os.environ.get("X11_DESKTOP_TABLE_WM") or None
    if wm:
        # A row's page comes within its turn or the row fails anyway: a
        # shorter guard against waits that never end keeps a failing row
        # from taking many minutes (still four times the toolkit's 5 s).
        desktop.PATIENCE_SECONDS = desktop.TABLE_PATIENCE_SECONDS
    tools = Tools(sys.argv, wm)
    cases = [("keyboard", lambda: keyboard_walk(tools)),
             ("mouse", lambda: mouse_walk_with_keys(tools))]
    cases += [(f"keys{d}", lambda d=d: keys_after_press_land(tools, d))
              for d in (5, 10, 20, 40, 70)]
    for on_hand_in in (False, True):
        cases += [(f"double{d}{'handin' if on_hand_in else ''}",
                   lambda d=d, h=on_hand_in: double_click(tools, d, h))
                  for d in (0, 30, 80, 150, 250)]
    if wm:
        for on_hand_in in (False, True):
            cases += [(f"triple{d}{'handin' if on_hand_in else ''}",
                       lambda d=d, h=on_hand_in: double_click(tools, d, h, clicks=3))
                      for d in (30, 80, 250)]
    # X11_DESKTOP_TEST_ONLY=<part of a case's name> runs only those cases.
    only = os.environ.get("X11_DESKTOP_TEST_ONLY", "")
    failures = []
    # Every case types or clicks right after a press; the desktop's set-up
    # and tear-down are not timed.
    with alone.timed_part():
        for name, case in cases:
            if only not in name:
                continue
            made = len(tools.runs)
            try:
                case()
            except (Failure, subprocess.CalledProcessError) as failure:
                failures.append(str(failure))
                print(f"FAILED: {failure}", file=sys.stderr, flush=True)
                if len(tools.runs) > made:
                    # Stuck before its end: what the server showed up to there.
                    record(tools.runs[-1], tools, stuck=True, faults=[str(failure)[:2000]])
            for run in tools.runs:
                run.end()
    blank = sum(count for _, count in tools.figures)
    print(f"runs: {len(tools.figures)}; the window manager named no active window "
          f"(0x0) {blank} times, another program's never")
    shutil.rmtree(tools.scratch, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
