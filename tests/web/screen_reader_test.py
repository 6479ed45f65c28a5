#!/usr/bin/python3
"""Walks the quiz page by keyboard alone in a browser while the Orca screen
reader runs, and checks from what Orca speaks: on every page the window's
title "Form1" and the page's text (each question before its focused option),
the score, and once the close box ends the run, the page's notice that the
quiz has ended. What Orca speaks is read as in the desktop program's Orca
test (quiztest.orca). Run by
with_atspi_session.sh --screen-reader with open_in_browser.py as its program;
exits 77 (skipped) when the browser $QUIZ_WEB_ENGINE names is not installed."""
import os
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from quiztest import orca  # noqa: E402
from quiztest.pages import (INTRODUCTION, INTRODUCTION_BUTTON, QUESTION_BUTTONS,  # noqa: E402
                            QUESTIONS, RESULT, WELCOME, WELCOME_BUTTON)  # the desktop walk's

BROWSERS = {"chromium": "/usr/bin/chromium", "firefox": "/usr/bin/firefox-esr"}
ENDED = "测试已结束。"
RESTART = "重新开始"


def said_from(utterances, name):
    """The index of the first utterance that starts with name, the way Orca
    speaks a control that takes the focus; -1 when there is none."""
    name = orca.plain(name)
    return next((i for i, text in enumerate(utterances) if text.startswith(name)), -1)


def wait_said(since, name, what):
    """Waits until Orca speaks name at the start of an utterance after the
    first `since` utterances; returns all utterances then."""
    return wait_for(lambda heard: said_from(heard, name) >= 0, since, [name], what)


def wait_page(since, focus_since, text, control, what, description=None):
    """Waits until, after the first `since` utterances, Orca speaks "Form1"
    and the page's text (for text None: nothing), then the focused control
    (None: none) in an utterance of its own, with description after its
    name; returns all utterances then. The control has to come after the
    page's text: the window's description holds the options' names too.
    The control has to have taken the focus too (after the first
    `focus_since` objects that took it), and Orca to be done reading the
    loaded page, whose reading speaks the control as well, for the keys
    that follow to go to it."""
    def heard_all(heard):
        if control is not None and (orca.plain(control) not in orca.focused()[focus_since:]
                                    or orca.reading_page()):
            return False
        at = 0
        if text is not None:
            at = next((i + 1 for i in range(len(heard))
                       if orca.spoken_in_order(heard[:i + 1], ["Form1", text])), -1)
            if at < 0:
                return False
        if control is None:
            return True
        first = said_from(heard[at:], control)
        return first >= 0 and (description is None or
                               orca.spoken_in_order(heard[at + first:], [control, description]))
    wanted = [t for t in ("Form1" if text else None, text, control, description) if t]
    return wait_for(heard_all, since, wanted, what, control)


def wait_for(heard_all, since, wanted, what, control=None):
    deadline = time.monotonic() + orca.PATIENCE_SECONDS
    while time.monotonic() < deadline:
        utterances = orca.spoken()
        if heard_all(utterances[since:]):
            return utterances
        time.sleep(0.1)
    focus = f" (the focus went to {orca.focused()[-3:]})" if control is not None else ""
    raise orca.Failure(f"{what}: Orca did not speak {wanted}; it spoke {orca.spoken()[since:]}"
                       + focus)


def main():
    engine = os.environ.get("QUIZ_WEB_ENGINE", "chromium")
    if not os.access(BROWSERS[engine], os.X_OK):
        print(f"skipped: {BROWSERS[engine]} is not installed", file=sys.stderr)
        return 77
    # The walk of a keyboard user of Orca. Each window is a dialog that
    # takes the focus on arrival, so Orca speaks its title and text, and a
    # moment later its first control takes it, which Orca speaks next. A
    # radio button is no widget of Orca's focus mode, so on a question Orca
    # stays in browse mode: Down moves Orca's cursor to the next option, and
    # Space chooses the option under it. Tab goes on to the button, Space
    # presses it. The result page has no control of its own: Tab reaches the
    # close box, and Space on it ends the run, whose notice describes the
    # restart button that takes the focus.
    pages = [("introduction", INTRODUCTION, INTRODUCTION_BUTTON, [("space", None)]),
             ("welcome", WELCOME, WELCOME_BUTTON, [("space", None)])]
    for number, (question, options, choice) in enumerate(QUESTIONS, start=1):
        button = QUESTION_BUTTONS[number - 1]
        keys = [("Down", options[i]) for i in range(1, "ABC".index(choice) + 1)] + [("space", None)]
        pages.append((f"question {number}", question, options[0],
                      keys + [("Tab", button), ("space", None)]))
    pages.append(("result", RESULT, None, [("Tab", "关闭"), ("space", None)]))

    since = focus_since = 0
    for title, text, control, keys in pages:
        utterances = wait_page(since, focus_since, text, control, f"the {title} page")
        print(f"ok: on the {title} page Orca spoke {utterances[since:]}")
        for key, answer in keys:
            since, focus_since = len(orca.spoken()), len(orca.focused())
            orca.press(key)
            if answer is not None:
                utterances = wait_said(since, answer, f"{key} on the {title} page")
                print(f"    {key}: {utterances[since:]}")
    utterances = wait_page(since, focus_since, None, RESTART, "the end", ENDED)
    print(f"ok: at the end Orca spoke {utterances[since:]}")
    print("passed")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (orca.Failure, orca.subprocess.SubprocessError) as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        sys.exit(1)
