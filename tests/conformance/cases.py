"""What every back end owes the program, as one table of cases run against
each back end's driver (drivers.py). The pages, the key and the scores come
from the tests' fixture, never from the program."""

import quiztest.fixture as quiz
from drivers import Failure, offers

OPTIONS = ("Option1", "Option2", "Option3")


def check(condition, what):
    if not condition:
        raise Failure(what)


def expect_page(driver, index, score=0, selected=None, at_most_windows=2):
    """The window shows page `index` exactly, titled Form1, with the option
    `selected` ('A'..'C') chosen or none, and no more quiz windows on screen
    than a turn may leave for a moment."""
    shown = driver.show()
    check(shown is not None, f"page {index}: no window is shown")
    label, options, button = quiz.page(index, score)
    where = f"page {index}"
    check(shown["title"] == quiz.TITLE, f"{where}: titled {shown['title']!r}")
    check(shown["label"]["visible"] and shown["label"]["caption"] == label,
          f"{where}: the label reads {shown['label']['caption']!r}, not {label!r}")
    for i, option in enumerate(shown["options"]):
        if options is None:
            check(not option["visible"], f"{where}: option {i + 1} is shown")
            continue
        check(option["visible"] and option["caption"] == options[i],
              f"{where}: option {i + 1} reads {option['caption']!r}, not {options[i]!r}")
        chosen = selected is not None and "ABC".index(selected) == i
        check(option["selected"] == chosen,
              f"{where}: option {i + 1} is {'' if option['selected'] else 'not '}chosen")
    if button is None:
        check(not shown["button"]["visible"], f"{where}: the button is shown")
    else:
        check(shown["button"]["visible"] and shown["button"]["caption"] == button,
              f"{where}: the button reads {shown['button']['caption']!r}, not {button!r}")
    check(1 <= shown["windows"] <= at_most_windows,
          f"{where}: {shown['windows']} quiz windows are on screen")
    return shown


def expect_closed_with(driver, status):
    ended = driver.close()
    check(ended is not None, "the run did not end when the window was closed")
    check(ended["status"] == status, f"the run ended with status {ended['status']}, not {status}")
    check(not ended["reports"], f"an error was reported: {ended['reports']}")


def walk_by_mouse(answers):
    def case(driver):
        driver.start()
        score = 0
        for index in range(quiz.RESULT_PAGE):
            expect_page(driver, index)
            question = index - quiz.FIRST_QUESTION_PAGE
            if 0 <= question < len(quiz.KEY) and answers[question] in "ABC":
                driver.click(OPTIONS["ABC".index(answers[question])])
                expect_page(driver, index, selected=answers[question])
            driver.click("Command1")
        score = quiz.score_of(answers)
        expect_page(driver, quiz.RESULT_PAGE, score)
        expect_closed_with(driver, 0)
    return case


def walk_by_keyboard(answers, press):
    """Space chooses the focused option, an arrow moves the choice on, Tab
    goes to the button, `press` presses it."""
    def case(driver):
        driver.start()
        for index in range(quiz.RESULT_PAGE):
            shown = expect_page(driver, index)
            question = index - quiz.FIRST_QUESTION_PAGE
            if 0 <= question < len(quiz.KEY):
                check(shown["focus"] in (None, "Option1"),
                      f"page {index}: the first focus is on {shown['focus']}, not Option1")
                answer = answers[question]
                if answer in "ABC":
                    driver.key("Space")
                    for _ in range("ABC".index(answer)):
                        driver.key("Down")
                    expect_page(driver, index, selected=answer)
                driver.key("Tab")
            driver.key(press)
        expect_page(driver, quiz.RESULT_PAGE, quiz.score_of(answers))
        expect_closed_with(driver, 0)
    return case


def to_page(driver, index):
    for _ in range(index):
        driver.click("Command1")


def nothing_chosen_on_arrival(driver):
    driver.start()
    first = quiz.FIRST_QUESTION_PAGE
    to_page(driver, first)
    driver.key("Tab")
    driver.key("BackTab")
    expect_page(driver, first)  # the focus passed over the options: none chosen
    driver.click("Option2")
    driver.click("Command1")
    expect_page(driver, first + 1)  # the choice did not come along


def multi_click_turns_one_page(count, apart_ms):
    def case(driver):
        driver.start()
        driver.clicks("Command1", count, apart_ms)
        expect_page(driver, 1)
        driver.click("Command1")  # later, a press of the page's own
        expect_page(driver, 2)
    return case


def keys_typed_during_a_turn_reach_the_new_page(driver):
    driver.start()
    driver.turn_then_key("Return")
    expect_page(driver, 2)


def input_to_the_old_window_is_dropped(driver):
    offers(driver, "turn_then_click")
    driver.start()
    driver.turn_then_click("Command1")
    expect_page(driver, 1)


def close_on_page(index):
    def case(driver):
        driver.start()
        to_page(driver, index)
        expect_page(driver, index)
        expect_closed_with(driver, 0)
    return case


def run_time_error_is_reported_and_ends_the_run(driver):
    driver.start(overflow=True)
    shown = driver.show()
    # No page has that index: the window keeps its design state.
    check(shown is not None and shown["label"]["caption"] == "Label1",
          f"the design state is not shown: {shown}")
    driver.click("Command1")
    ended = driver.end()
    check(ended is not None, "the run goes on after the error")
    check(ended["status"] == 1, f"the run ended with status {ended['status']}, not 1")
    check(len(ended["reports"]) == 1, f"reports: {ended['reports']}")


# Every other question by the key, the rest by the option after the key's.
MIXED = "".join(key if i % 2 == 0 else "ABC"[("ABC".index(key) + 1) % 3]
                for i, key in enumerate(quiz.KEY))

CASES = [
    ("walk_by_mouse_every_key_answer", walk_by_mouse(quiz.KEY)),
    ("walk_by_mouse_no_answer", walk_by_mouse("-" * len(quiz.KEY))),
    ("walk_by_mouse_mixed", walk_by_mouse(MIXED)),
    ("walk_by_keyboard_space", walk_by_keyboard(MIXED, "Space")),
    ("walk_by_keyboard_enter", walk_by_keyboard(quiz.KEY, "Return")),
    ("nothing_chosen_on_arrival", nothing_chosen_on_arrival),
    ("double_click_30ms_turns_one_page", multi_click_turns_one_page(2, 30)),
    ("double_click_250ms_turns_one_page", multi_click_turns_one_page(2, 250)),
    ("triple_click_30ms_turns_one_page", multi_click_turns_one_page(3, 30)),
    ("triple_click_250ms_turns_one_page", multi_click_turns_one_page(3, 250)),
    ("keys_typed_during_a_turn_reach_the_new_page", keys_typed_during_a_turn_reach_the_new_page),
    ("input_to_the_old_window_is_dropped", input_to_the_old_window_is_dropped),
    ("close_on_the_introduction", close_on_page(0)),
    ("close_on_a_question", close_on_page(quiz.FIRST_QUESTION_PAGE + 3)),
    ("close_on_the_result", close_on_page(quiz.RESULT_PAGE)),
    ("run_time_error_is_reported_and_ends_the_run", run_time_error_is_reported_and_ends_the_run),
]

# The cases whose outcome depends on how soon one input follows another
# (clicks some ms apart, a key or a click right after a press): on a back end
# whose input is real time they run alone, never beside other tests' load.
TIMED = frozenset({
    "double_click_30ms_turns_one_page",
    "double_click_250ms_turns_one_page",
    "triple_click_30ms_turns_one_page",
    "triple_click_250ms_turns_one_page",
    "keys_typed_during_a_turn_reach_the_new_page",
    "input_to_the_old_window_is_dropped",
})
