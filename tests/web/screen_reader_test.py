#!/usr/bin/python3
"""Walks the quiz page by keyboard alone in a browser while the Orca screen
reader runs, and checks from Orca's debug log what it speaks: on every page
the window's title "Form1" and the page's text (each question before its
focused option), the score, and once the close box ends the run, the page's
notice that the quiz has ended. The same walk and log reading as the desktop
program's Orca test (tests/desktop/screen_reader_test.py). Run by
with_atspi_session.sh --screen-reader with open_in_browser.py as its program;
exits 77 (skipped) when the browser $QUIZ_WEB_ENGINE names is not installed."""
import os
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../desktop"))
import screen_reader_test as orca  # noqa: E402  (its quiz_pages: the desktop walk's)
from quiz_pages import INTRODUCTION, QUESTIONS, RESULT, WELCOME  # noqa: E402

BROWSERS = {"chromium": "/usr/bin/chromium", "firefox": "/usr/bin/firefox-esr"}
ENDED = "测试已结束。"
# A browser settles a while after its page is spoken (its window's title, the
# page's load): the first key waits for Orca to be this long quiet, for a key
# that comes sooner can miss the page. Pacing only, never a figure checked.
QUIET_SECONDS = 1.5


def wait_quiet():
    deadline = time.monotonic() + orca.PATIENCE_SECONDS
    heard, since = len(orca.spoken()), time.monotonic()
    while time.monotonic() < deadline and time.monotonic() - since < QUIET_SECONDS:
        time.sleep(0.1)
        if len(orca.spoken()) != heard:
            heard, since = len(orca.spoken()), time.monotonic()


def main():
    engine = os.environ.get("QUIZ_WEB_ENGINE", "chromium")
    if not os.access(BROWSERS[engine], os.X_OK):
        print(f"skipped: {BROWSERS[engine]} is not installed", file=sys.stderr)
        return 77
    # As on the desktop, Space presses the focused button, and on a question
    # the focus starts on option A, Space chooses it and Tab goes on to the
    # button. A page is read in Orca's browse mode, where Down moves Orca's
    # own cursor: the walk moves it to the option it wants, and Space there
    # chooses that one. On the result page Tab reaches the close box, and
    # Space on it ends the run.
    pages = [("introduction", ["Form1", INTRODUCTION, "开始使用"], [("space", None)]),
             ("welcome", ["Form1", WELCOME, "开始测试"], [("space", None)])]
    for number, (question, options, choice) in enumerate(QUESTIONS, start=1):
        button = "交卷" if number == len(QUESTIONS) else "下一题"
        keys = [("Down", options[i]) for i in range(1, "ABC".index(choice) + 1)] + [("space", None)]
        pages.append((f"question {number}", ["Form1", question, options[0]],
                      keys + [("Tab", button), ("space", None)]))
    pages.append(("result", ["Form1", RESULT], [("Tab", "关闭"), ("space", None)]))
    pages.append(("end", [ENDED], []))

    since = 0
    for title, wanted, keys in pages:
        utterances = orca.wait_spoken(since, wanted, f"the {title} page")
        print(f"ok: on the {title} page Orca spoke {utterances[since:]}")
        if title == "introduction":
            wait_quiet()
        for key, answer in keys:
            since = len(orca.spoken())
            orca.press(key)
            if answer is not None:
                utterances = orca.wait_spoken(since, [answer], f"{key} on the {title} page")
                print(f"    {key}: {utterances[since:]}")
    print("passed")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (orca.Failure, orca.subprocess.SubprocessError) as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        sys.exit(1)
