"""The conformance driver of the web page (drivers.py's interface): the page
served on loopback in a real browser, Chromium or Firefox as tests/web/
browser.py gives them, played with real input events and read from the DOM
as the user sees it.

    conformance.py web PAGE_FOLDER OVERFLOW_PAGE_FOLDER [--engine firefox]"""

import contextlib
import itertools
import os

from quiztest import browser  # noqa: E402  (exits 77 when the engine cannot be had)
from drivers import Failure, Unsupported, offers, program_starts  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

# The page as the user sees it: the window shown, its texts exactly, what is
# visible, checked and focused; how the run ended.
READ_PAGE = """
const shown = el => !!el && el.getClientRects().length > 0;
const windows = [...document.querySelectorAll('[role=dialog]')];
const result = {count: windows.length,
                status: document.documentElement.getAttribute('data-exit-status'),
                reports: [...document.querySelectorAll('[role=alertdialog]')].map(
                    a => a.querySelector('p').textContent)};
if (windows.length) {
  const w = windows[0];
  const focus = document.activeElement;
  const options = [...w.querySelectorAll('.option')];
  const button = w.querySelector('.command');
  const at = options.findIndex(o => o.querySelector('input') === focus);
  result.window = {
    title: w.querySelector('.title').textContent,
    label: w.querySelector('.label').textContent,
    options: options.map(o => ({caption: o.querySelector('.caption').textContent,
                                visible: shown(o), selected: o.querySelector('input').checked})),
    button: {caption: button.textContent, visible: shown(button), selected: false},
    focus: focus === button ? 'Command1' : at >= 0 ? 'Option' + (at + 1) : null};
}
return result;
"""

KEYS = {"Tab": Keys.TAB, "Up": Keys.ARROW_UP, "Down": Keys.ARROW_DOWN, "Left": Keys.ARROW_LEFT,
        "Right": Keys.ARROW_RIGHT, "Space": Keys.SPACE, "Return": Keys.ENTER}


class WebDriver:
    LACKS = {"turn_then_click": "a window left on the page after its turn"}

    def __init__(self, page, overflow_page):
        self.page = page
        self.overflow_page = overflow_page
        self.stack = contextlib.ExitStack()
        self.driver = None
        self.ended = None
        # Two presses at one place are one double click, whatever a case
        # meant: separate clicks land 16 pixels apart.
        self.sides = itertools.cycle((-8, 8))

    def start(self, overflow=False):
        folder = self.overflow_page if overflow else self.page
        server = self.stack.enter_context(browser.serve(folder))
        self.driver = self.stack.enter_context(browser.launch())
        program_starts(self)
        self.driver.get(server.base)
        browser.wait(self.driver, lambda d: self.read()["count"] == 1, "the first window")
        browser.wait(self.driver, lambda d: d.execute_script(
            "return document.documentElement.dataset.load") in (None, "ready"),
            "the program running")

    def read(self):
        return self.driver.execute_script(READ_PAGE)

    def settled(self):
        """The page once one window is up, or once the run has ended."""
        def state(_):
            seen = self.read()
            return seen if seen["count"] == 1 or seen["status"] is not None else None
        return browser.wait(self.driver, state, "one window, or the run's end")

    def show(self):
        state = self.settled()
        if state["status"] is not None:
            self.note_end(state)
            return None
        shown = dict(state["window"])
        shown["label"] = {"caption": shown["label"], "visible": True, "selected": False}
        shown["windows"] = state["count"]
        return shown

    def note_end(self, state):
        if self.ended is None and state["status"] is not None:
            self.ended = {"status": int(state["status"]), "reports": state["reports"]}

    def element(self, name):
        if name.startswith("Option"):
            selector = f".option:nth-of-type({int(name[len('Option'):])}) input"
        elif name == "Command1":
            selector = ".command"
        else:
            raise Unsupported(f"a click on {name}")
        return self.driver.find_element("css selector", "[role=dialog] " + selector)

    def click(self, name):
        self.settled()
        target = self.element(name)
        if name == "Command1":
            ActionChains(self.driver).move_to_element_with_offset(
                target, next(self.sides), 0).click().perform()
        else:
            ActionChains(self.driver).click(target).perform()

    def clicks(self, name, count, apart_ms):
        self.settled()
        actions = ActionChains(self.driver).move_to_element(self.element(name))
        for i in range(count):
            if i:
                actions.pause(apart_ms / 1000)
            actions.click()
        actions.perform()

    def key(self, name):
        self.settled()
        if name == "BackTab":
            ActionChains(self.driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(
                Keys.SHIFT).perform()
        elif name in KEYS:
            ActionChains(self.driver).send_keys(KEYS[name]).perform()
        else:
            raise Unsupported(f"the key {name}")

    def turn_then_key(self, name):
        if name not in KEYS:
            raise Unsupported(f"the key {name}")
        self.settled()
        ActionChains(self.driver).move_to_element_with_offset(
            self.element("Command1"), next(self.sides), 0).click().send_keys(
            KEYS[name]).perform()

    def turn_then_click(self, name):
        offers(self, "turn_then_click")

    def close(self):
        self.settled()
        ActionChains(self.driver).click(
            self.driver.find_element("css selector", "[role=dialog] .close")).perform()
        return self.end()

    def end(self):
        state = browser.wait(self.driver, lambda d: (s := self.read())["status"] is not None
                             and s, "the run's end")
        self.note_end(state)
        return self.ended

    def stop(self):
        self.stack.close()


def make(args):
    if len(args) != 2:
        raise Failure("the web driver takes PAGE_FOLDER OVERFLOW_PAGE_FOLDER")
    return lambda: WebDriver(os.path.abspath(args[0]), os.path.abspath(args[1]))
