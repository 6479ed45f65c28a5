"""What each page of the quiz shows, and its answer key, from the tests'
fixture: the tests' own account, not read from the program."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "fixture"))
from quiz_fixture import (FIRST_QUESTION_PAGE, KEY, POINTS, QUESTIONS, RESULT_PAGE,  # noqa: E402,F401
                          page, result_text, score_of)
QUESTION_PAGES = range(FIRST_QUESTION_PAGE, RESULT_PAGE)
