"""What each page of the quiz shows, and its answer key, from the tests'
fixture: the tests' own account, not read from the program."""

from quiztest.fixture import KEY, QUESTIONS, page, result_text, score_of  # noqa: F401
