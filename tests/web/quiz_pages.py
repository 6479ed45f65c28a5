"""What each page of the quiz shows, and its answer key, from the tests'
fixture: the tests' own account, not read from the program."""

from quiztest.fixture import (FIRST_QUESTION_PAGE, KEY, POINTS, QUESTIONS, RESULT_PAGE,  # noqa: F401
                              page, result_text, score_of)
QUESTION_PAGES = range(FIRST_QUESTION_PAGE, RESULT_PAGE)
