"""Walks the quiz by keyboard alone while the Orca screen reader runs, and
checks from Orca's debug log what it speaks: every page's text when the page
appears (introduction, welcome, each question before its focused option, the
score). Texts are compared with their runs of blanks taken as one, since
speech has no blanks to keep. Run by with_atspi_session.sh --screen-reader,
which leaves Orca's log in $SESSION_DIR/orca.log. Prints what Orca spoke on
each page."""

import os
import re
import subprocess
import time

from quiztest.pages import (INTRODUCTION, INTRODUCTION_BUTTON, QUESTION_BUTTONS, QUESTIONS, RESULT,
                            WELCOME, WELCOME_BUTTON)

ORCA_LOG = os.path.join(os.environ.get("SESSION_DIR", "."), "orca.log")
# Long enough for a loaded machine; it only ends a wait that would never end.
PATIENCE_SECONDS = 60
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)'(?: voice=\S+)?\s*(?:\{.*\})?\s*$")


class Failure(Exception):
    pass


def plain(text):
    return " ".join(text.split())


def spoken():
    """Every utterance in Orca's log so far, in order."""
    try:
        with open(ORCA_LOG, encoding="utf-8", errors="replace") as log:
            lines = log.read().splitlines()
    except FileNotFoundError:
        return []
    return [plain(m.group(1)) for m in map(SPOKEN.search, lines) if m]


def spoken_in_order(utterances, wanted):
    """Whether each text of wanted is spoken after the one before it, alone
    or as part of an utterance."""
    heard, at = "\n".join(utterances), 0
    for text in map(plain, wanted):
        at = heard.find(text, at)
        if at < 0:
            return False
        at += len(text)
    return True


def wait_spoken(since, wanted, what):
    """Waits until everything in wanted is spoken, in order, after the first
    `since` utterances; returns all utterances then."""
    deadline = time.monotonic() + PATIENCE_SECONDS
    while time.monotonic() < deadline:
        utterances = spoken()
        if spoken_in_order(utterances[since:], wanted):
            return utterances
        time.sleep(0.1)
    raise Failure(f"{what}: Orca did not speak {wanted}; it spoke {spoken()[since:]}")


def press(key):
    subprocess.run(["xdotool", "key", key], check=True, timeout=PATIENCE_SECONDS)


def main():
    # What each page must make Orca speak, in order: the new window's title,
    # the page's text, the focused control; and the keys that leave it, each
    # with what Orca says to it (None: nothing awaited). Space presses the
    # focused button; on a question the focus starts on option A, Space
    # chooses it, each Down moves the choice on, Tab goes to the button.
    pages = [("introduction", ["Form1", INTRODUCTION, INTRODUCTION_BUTTON], [("space", None)]),
             ("welcome", ["Form1", WELCOME, WELCOME_BUTTON], [("space", None)])]
    for number, (question, options, choice) in enumerate(QUESTIONS, start=1):
        button = QUESTION_BUTTONS[number - 1]
        keys = [("space", None)] + [("Down", options[i]) for i in range(1, "ABC".index(choice) + 1)]
        pages.append((f"question {number}", ["Form1", question, options[0]],
                      keys + [("Tab", button), ("space", None)]))
    pages.append(("result", ["Form1", RESULT], []))

    since = 0
    for title, wanted, keys in pages:
        utterances = wait_spoken(since, wanted, f"the {title} page")
        print(f"ok: on the {title} page Orca spoke {utterances[since:]}")
        for key, answer in keys:
            # The last key turns the page: what follows it is the next page's.
            since = len(spoken())
            press(key)
            if answer is not None:
                utterances = wait_spoken(since, [answer], f"{key} on the {title} page")
                print(f"    {key}: {utterances[since:]}")
    print("passed")
    return 0

