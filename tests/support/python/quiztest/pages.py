"""The quiz's pages as the user is to meet them, for the tests that walk the
running program (from the tests' fixture), and the answers one walk chooses
with the score they earn."""

from quiztest import fixture as quiz_fixture
from quiztest.fixture import INTRODUCTION, WELCOME, result_text, score_of  # noqa: F401

# The option this walk chooses on each question: right on some, wrong on others.
CHOICES = "ACCBABCABA"
# Each question with its three options, and the option this walk chooses.
QUESTIONS = [(label, options, choice)
             for (label, options), choice in zip(quiz_fixture.QUESTIONS, CHOICES.ljust(
                 len(quiz_fixture.QUESTIONS), "A"))]
RESULT = result_text(score_of([choice for _, _, choice in QUESTIONS]))
# The button's caption on the introduction, the welcome page, each question.
INTRODUCTION_BUTTON = quiz_fixture.page(0)[2]
WELCOME_BUTTON = quiz_fixture.page(1)[2]
QUESTION_BUTTONS = [quiz_fixture.page(index)[2]
                    for index in range(quiz_fixture.FIRST_QUESTION_PAGE, quiz_fixture.RESULT_PAGE)]
