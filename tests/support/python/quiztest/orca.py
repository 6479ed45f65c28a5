"""Walks the quiz by keyboard alone while the Orca screen reader runs, and
checks from what Orca gave speech-dispatcher to speak: every page's text when
the page appears (introduction, welcome, each question before its focused
option, the score). Texts are compared with their runs of blanks taken as
one, since speech has no blanks to keep. Run by with_atspi_session.sh
--screen-reader, whose speech-dispatcher writes each utterance it speaks to
$SESSION_DIR/spoken.txt (and Orca its debug log to $SESSION_DIR/orca.log).
Prints what Orca spoke on each page."""

import os
import re
import subprocess
import time

from quiztest.pages import (INTRODUCTION, INTRODUCTION_BUTTON, QUESTION_BUTTONS, QUESTIONS, RESULT,
                            WELCOME, WELCOME_BUTTON)

# What reached speech, not Orca's log of what it presented: the log leaves out
# what Orca reads on its own, as the whole of a page that has just loaded.
SPOKEN_LOG = os.path.join(os.environ.get("SESSION_DIR", "."), "spoken.txt")
ORCA_LOG = os.path.join(os.environ.get("SESSION_DIR", "."), "orca.log")
FOCUSED = re.compile(r"EVENT MANAGER: object:state-changed:focused for \[[^|\]]*\| (.*)\] in \[.*\(1, ")
# Orca reads a web page that has just loaded from top to bottom; a key typed
# meanwhile moves the focus to the place it reads.
SAY_ALL = re.compile(r"WEB: Doing SayAll|DEFAULT: In SayAll|DEFAULT: Not in SayAll")
# Long enough for a loaded machine; it only ends a wait that would never end.
PATIENCE_SECONDS = 60


class Failure(Exception):
    pass


def plain(text):
    return " ".join(text.split())


def lines_of(path):
    """The lines written to path so far; none before it exists."""
    try:
        with open(path, encoding="utf-8", errors="replace") as log:
            return log.read().splitlines()
    except FileNotFoundError:
        return []


def spoken():
    """Every utterance spoken so far, in order."""
    return [plain(line) for line in lines_of(SPOKEN_LOG) if line.strip()]


def focused():
    """The names of the objects that took the focus so far, in the order that
    Orca learnt of them."""
    return [plain(m.group(1)) for m in map(FOCUSED.search, lines_of(ORCA_LOG)) if m]


def reading_page():
    """Whether Orca is reading a loaded page on its own, by its log."""
    marks = [m for m in map(SAY_ALL.search, lines_of(ORCA_LOG)) if m]
    return bool(marks) and marks[-1].group(0) != "DEFAULT: Not in SayAll"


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

