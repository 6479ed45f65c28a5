#!/usr/bin/env python3
"""The quiz page in a real headless browser, driven by real input events.

  page_test.py PAGE_FOLDER walk ANSWERS [click|double-click]
  page_test.py PAGE_FOLDER keyboard ANSWERS
  page_test.py PAGE_FOLDER close PAGE_COUNT
  page_test.py PAGE_FOLDER layout
  page_test.py PAGE_FOLDER accessibility
  page_test.py PAGE_FOLDER requests
  page_test.py PAGE_FOLDER fault overflow|start-up
  page_test.py PAGE_FOLDER missing-program     (served without its quiz.wasm)
  page_test.py PAGE_FOLDER load-fault FAULT     (one of LOAD_FAULTS)
  page_test.py PAGE_FOLDER wrong-type          (quiz.wasm served as another type)
  page_test.py PAGE_FOLDER loading             (quiz.wasm held back a while)
  page_test.py PAGE_FOLDER first-page
  page_test.py PAGE_FOLDER early-press command|close
  page_test.py PAGE_FOLDER presses
  page_test.py PAGE_FOLDER zoom

ANSWERS is ten comma-separated answers, one a question, each the options
clicked in order (the last one counts) or '-' for none, as in A,BA,-,C,...
"""
import itertools
import json
import os
import shutil
import sys
import tempfile
import threading
import time
import urllib.request

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from quiztest import browser  # noqa: E402  (exits 77 when the browser cannot be had)
import quiz_pages  # noqa: E402
from selenium.common.exceptions import JavascriptException  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

# The page as the user sees it: every window element, and for the one shown
# its title, texts exactly as they are, what is visible, checked and focused.
READ_PAGE = """
const shown = el => !!el && el.getClientRects().length > 0;
const windows = [...document.querySelectorAll('[role=dialog]')];
const result = {count: windows.length,
                status: document.documentElement.getAttribute('data-exit-status'),
                ended: shown(document.getElementById('ended')),
                alerts: [...document.querySelectorAll('[role=alertdialog]')].map(a => ({
                    title: a.querySelector('.title').textContent,
                    report: a.querySelector('p').textContent}))};
if (windows.length) {
  const w = windows[0];
  const focus = document.activeElement;
  const options = [...w.querySelectorAll('.option')];
  const button = w.querySelector('.command');
  result.window = {
    handle: w.dataset.window, title: w.querySelector('.title').textContent,
    label: w.querySelector('.label').textContent,
    options: options.map(o => ({text: o.querySelector('.caption').textContent,
                                visible: shown(o), checked: o.querySelector('input').checked})),
    button: {text: button.textContent, visible: shown(button)},
    focus: focus === button ? 'button'
         : options.findIndex(o => o.querySelector('input') === focus) >= 0
           ? 'option' + (options.findIndex(o => o.querySelector('input') === focus) + 1)
         : focus === w ? 'window' : focus.tagName};
}
return result;
"""


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def read(driver):
    return driver.execute_script(READ_PAGE)


def read_reloading(driver):
    """read(), or None while the page reloads: between the old document and
    the new one Firefox runs a script with no document element."""
    try:
        return read(driver)
    except JavascriptException:
        return None


def loaded(driver):
    return driver.execute_script("return document.documentElement.dataset.load") == "ready"


def open_page(driver, server, path=""):
    driver.get(server.base + path)
    return browser.wait(driver, lambda d: loaded(d) and read(d)["count"] == 1 and read(d),
                        "the first window, the program running")


def check_page(state, index, score):
    """The window shows page `index` exactly, in its state on arrival."""
    label, options, button = quiz_pages.page(index, score)
    w = state["window"]
    check(state["count"] == 1, f"page {index}: {state['count']} windows on the page")
    check(w["title"] == "Form1", f"page {index}: title {w['title']!r}")
    check(w["label"] == label, f"page {index}: label {w['label']!r}, expected {label!r}")
    if options is None:
        check(not any(o["visible"] for o in w["options"]), f"page {index}: options shown")
    else:
        check([o["text"] for o in w["options"]] == list(options),
              f"page {index}: options {[o['text'] for o in w['options']]!r}")
        check(all(o["visible"] for o in w["options"]), f"page {index}: an option hidden")
    check(not any(o["checked"] for o in w["options"]), f"page {index}: an option arrived chosen")
    if button is None:
        check(not w["button"]["visible"], f"page {index}: the button is shown")
    else:
        check(w["button"]["visible"] and w["button"]["text"] == button,
              f"page {index}: button {w['button']!r}, expected {button!r}")


def turned(driver, old_handle):
    """Waits for the next window; the old one must be gone from the page."""
    state = browser.wait(driver, lambda d: (s := read(d))["count"] == 1
                         and s["window"]["handle"] != old_handle and s, "the next window")
    gone = driver.execute_script(
        "return !document.querySelector(`[data-window='${arguments[0]}']`)", old_handle)
    check(gone, f"window {old_handle} is still on the page")
    return state


def element(driver, selector):
    return driver.find_element("css selector", "[role=dialog] " + selector)


PRESSES = itertools.count()


def press_button(driver, double=False):
    """Clicks the window's button, each press 16 pixels from the one before:
    two quick presses at one place are one double click, however a test
    meant them, and the second would turn no page."""
    side = 8 if next(PRESSES) % 2 else -8
    actions = ActionChains(driver).move_to_element_with_offset(element(driver, ".command"), side, 0)
    (actions.double_click() if double else actions.click()).perform()


def parse_answers(text):
    answers = text.split(",")
    check(len(answers) == len(quiz_pages.KEY), f"{len(quiz_pages.KEY)} answers expected")
    return answers


def walk(driver, server, answers, press="click"):
    """Answers every question with the mouse and checks every page."""
    state = open_page(driver, server)
    score = 0
    for index in range(quiz_pages.RESULT_PAGE):
        check_page(state, index, score)
        if index in quiz_pages.QUESTION_PAGES:
            clicks = answers[index - quiz_pages.FIRST_QUESTION_PAGE]
            for choice in clicks.replace("-", ""):
                option = element(driver, f".option:nth-of-type({'ABC'.index(choice) + 1})")
                ActionChains(driver).click(option).perform()
            final = clicks[-1]
            checked = [o["checked"] for o in read(driver)["window"]["options"]]
            check(checked == [c == final for c in "ABC"], f"page {index}: checked {checked}")
            if final == quiz_pages.KEY[index - quiz_pages.FIRST_QUESTION_PAGE]:
                score += quiz_pages.POINTS
        press_button(driver, double=press == "double-click")
        state = turned(driver, state["window"]["handle"])
        if press == "double-click":
            # The second click must not have turned a second page.
            check(state["window"]["label"] == quiz_pages.page(index + 1, score)[0],
                  f"a double click on page {index} turned more than one page")
    check(score == quiz_pages.score_of([a[-1] for a in answers]), "the walk's own score")
    check_page(state, quiz_pages.RESULT_PAGE, score)
    close_and_check_end(driver)
    return state


def close_and_check_end(driver):
    ActionChains(driver).click(element(driver, ".close")).perform()
    state = browser.wait(driver, lambda d: (s := read(d))["count"] == 0 and s, "no window")
    check(state["status"] == "0", f"status {state['status']!r} after the close box")
    check(state["ended"], "the page does not say the quiz has ended")


def test_walk(driver, server, args):
    walk(driver, server, parse_answers(args[0]), args[1] if len(args) > 1 else "click")


def test_double_click(driver, server, args):
    """A double click turns one page; a press after it, the next one; a
    click that reaches a window after it was unloaded turns none."""
    state = open_page(driver, server)
    driver.execute_script("window.firstButton = document.querySelector('[role=dialog] .command')")
    ActionChains(driver).double_click(element(driver, ".command")).perform()
    state = turned(driver, state["window"]["handle"])
    check_page(state, 1, 0)
    # Later than a double click's interval: a press of its own.
    ActionChains(driver).pause(1).click(element(driver, ".command")).perform()
    state = turned(driver, state["window"]["handle"])
    check_page(state, 2, 0)
    # The first window's button, off the page now, still has its listener.
    driver.execute_script("firstButton.click()")
    after = read(driver)
    check(after["count"] == 1 and after["window"]["handle"] == state["window"]["handle"],
          f"a click on an unloaded window turned the page: {after}")
    check_page(after, 2, 0)


def settled(driver, index):
    """Waits until the focus has gone from the window to its first control."""
    first = "button" if index < quiz_pages.FIRST_QUESTION_PAGE else "option1"
    return browser.wait(driver, lambda d: (s := read(d))["window"]["focus"] == first and s,
                        f"page {index}: the focus on its first control")


# Presses on the window's button, each (pointer, seconds after the first,
# pixels right of the button's centre), and how many pages they turn: the
# rest of a multi-click or multi-tap that turned the page turns none, however
# the browser counts its clicks (Firefox counts 1 for every tap); a press of
# another pointer, far from the first or after the interval is a press.
PRESS_CASES = {
    "double click, counted 1 each": ([("mouse", 0, 0), ("mouse", 0.15, 0)], 1),
    "triple click, counted 1 each": ([("mouse", 0, 0), ("mouse", 0.15, 0), ("mouse", 0.3, 0)], 1),
    "double tap": ([("touch", 0, 0), ("touch", 0.15, 0)], 1),
    "double tap, a finger's breadth apart": ([("touch", 0, -6), ("touch", 0.15, 6)], 1),
    "triple tap": ([("touch", 0, 0), ("touch", 0.15, 0), ("touch", 0.3, 0)], 1),
    "tap, then a click": ([("touch", 0, 0), ("mouse", 0.15, 0)], 2),
    "two taps apart": ([("touch", 0, -20), ("touch", 0.15, 20)], 2),
    "two taps after the interval": ([("touch", 0, 0), ("touch", 0.7, 0)], 2),
}


def dispatch_press(driver, pointer, at, x, y):
    """One press and release through DevTools, as the input device makes
    them, time stamped `at` (seconds of the epoch); a mouse's click counts 1."""
    if pointer == "mouse":
        for kind in ("mousePressed", "mouseReleased"):
            driver.execute_cdp_cmd("Input.dispatchMouseEvent", {
                "type": kind, "x": x, "y": y, "button": "left", "clickCount": 1,
                "timestamp": at})
    else:
        driver.execute_cdp_cmd("Input.dispatchTouchEvent", {
            "type": "touchStart", "touchPoints": [{"x": x, "y": y}], "timestamp": at})
        driver.execute_cdp_cmd("Input.dispatchTouchEvent", {
            "type": "touchEnd", "touchPoints": [], "timestamp": at + 0.03})


def test_presses(driver, server, args):
    driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True})
    failures = []
    for name, (presses, pages) in PRESS_CASES.items():
        open_page(driver, server)
        # The kind of pointer each press reached the page as: a touch the
        # browser passes on as a mouse's would test the mouse's rule twice.
        box = driver.execute_script(
            "window.pressedWith = [];"
            "addEventListener('pointerdown', e => pressedWith.push(e.pointerType), true);"
            "const r = document.querySelector('[role=dialog] .command').getBoundingClientRect();"
            "return [r.left + r.width / 2, r.top + r.height / 2];")
        start = time.time()
        for pointer, after, right in presses:
            if start + after > time.time():
                time.sleep(start + after - time.time())  # the time stamp is no later than now
            dispatch_press(driver, pointer, start + after, box[0] + right, box[1])
        # A press of its own, long after and elsewhere: once its page is up,
        # everything before it was handled.
        time.sleep(0.6)
        dispatch_press(driver, "mouse", time.time(), box[0] + 30, box[1])
        labels = [quiz_pages.page(i)[0] for i in range(len(presses) + 3)]
        state = browser.wait(driver, lambda d: (s := read(d))["window"]["label"] in labels[1:]
                             and s, f"{name}: the page after the last press")
        pressed_with = driver.execute_script("return pressedWith")
        expected_kinds = [pointer for pointer, _, _ in presses] + ["mouse"]
        if pressed_with != expected_kinds:
            failures.append(f"{name}: pressed with {pressed_with}, expected {expected_kinds}")
        turned_pages = labels.index(state["window"]["label"]) - 1
        if turned_pages != pages:
            failures.append(f"{name}: {turned_pages} pages turned, expected {pages}")
    check(not failures, "; ".join(failures))


def test_keyboard(driver, server, args):
    """Focus, Tab, the arrows and Space or Enter, with no mouse at all: keys
    typed once the first control has the focus, or at once, while the new
    window itself still holds it (a key then is the first control's)."""
    answers = parse_answers(args[0])
    at_once = args[1:] == ["at-once"]
    state = open_page(driver, server)
    score = 0
    early = 0  # pages whose first key reached the window itself
    for index in range(quiz_pages.RESULT_PAGE):
        check_page(state, index, score)
        first = "button" if index < quiz_pages.FIRST_QUESTION_PAGE else "option1"
        if at_once:
            focus = read(driver)["window"]["focus"]
            check(focus in ("window", first), f"page {index}: focus on {focus} on arrival")
            early += focus == "window"
        else:
            state = settled(driver, index)
        w = state["window"]
        if index in quiz_pages.QUESTION_PAGES:
            answer = answers[index - quiz_pages.FIRST_QUESTION_PAGE]
            check(len(answer) == 1, "one answer a question on the keyboard")
            # Space chooses the focused option; an arrow moves the choice.
            moves = {"-": [], "A": [Keys.SPACE], "B": [Keys.ARROW_DOWN],
                     "C": [Keys.ARROW_DOWN, Keys.ARROW_DOWN]}[answer]
            for key in moves:
                ActionChains(driver).send_keys(key).perform()
            checked = [o["checked"] for o in read(driver)["window"]["options"]]
            check(checked == [c == answer for c in "ABC"], f"page {index}: checked {checked}")
            if answer == quiz_pages.KEY[index - quiz_pages.FIRST_QUESTION_PAGE]:
                score += quiz_pages.POINTS
            # Tab from the focused option, the window's or the one the keys chose.
            ActionChains(driver).send_keys(Keys.TAB).perform()
            check(read(driver)["window"]["focus"] == "button", f"page {index}: Tab missed the button")
        ActionChains(driver).send_keys(Keys.ENTER if index % 2 == 0 else Keys.SPACE).perform()
        state = turned(driver, w["handle"])
    check_page(state, quiz_pages.RESULT_PAGE, score)
    check(score == quiz_pages.score_of(answers), "the walk's own score")
    if at_once:
        check(early > 0, "no key was typed while a new window held the focus")


def test_close(driver, server, args):
    """The close box on any page ends the run with status 0; the page offers
    to start again, which begins on the first page."""
    state = open_page(driver, server)
    for index in range(int(args[0])):
        press_button(driver)
        state = turned(driver, state["window"]["handle"])
    close_and_check_end(driver)
    ActionChains(driver).click(driver.find_element("id", "restart")).perform()
    state = browser.wait(driver, lambda d: (s := read_reloading(d)) and s["count"] == 1
                         and s["status"] is None and s, "the quiz started again")
    check_page(state, 0, 0)


# Design positions in CSS pixels: left, top, width, height.
DESIGN = {".label": (40, 24, 433, 65), ".option:nth-of-type(1)": (32, 104, 441, 41),
          ".option:nth-of-type(2)": (32, 160, 441, 41), ".option:nth-of-type(3)": (32, 216, 441, 41),
          ".command": (72, 288, 105, 33)}
GEOMETRY = """
const [selectors, done] = arguments;
await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));  // resized
const box = el => { const r = el.getBoundingClientRect();
                    return [r.left, r.top, r.width, r.height]; };
const w = document.querySelector('[role=dialog]');
done({window: box(w), client: box(w.querySelector('.client')),
        controls: selectors.map(s => box(w.querySelector(s))),
        viewport: [innerWidth, innerHeight],
        scroll: [document.documentElement.scrollWidth, document.documentElement.scrollHeight],
        order: [...w.querySelectorAll('.label, input, button')].map(
            e => e.classList.contains('label') ? 'label' : e.type === 'radio' ? 'option'
                 : e.classList.contains('close') ? 'close' : 'command')});
"""


def test_layout(driver, server, args):
    """The design's sizes and places, centred; on a narrow screen scaled as a
    whole, with nothing to scroll."""
    open_page(driver, server)
    press_button(driver)
    press_button(driver)
    browser.wait(driver, lambda d: read(d)["window"]["label"] ==
                 quiz_pages.page(quiz_pages.FIRST_QUESTION_PAGE)[0], "question 1")
    for width, height in ((1280, 800), (360, 640)):
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 1, "mobile": width < 500})
        g = browser.wait(driver, lambda d: (g := d.execute_async_script(GEOMETRY, list(DESIGN)))
                         ["viewport"] == [width, height] and g, f"a {width} px viewport")
        fit = g["client"][2] / 508
        check(abs(g["client"][3] - 352 * fit) < 0.5, f"{width} px: client {g['client']}")
        check(fit == 1 if width >= 600 else fit < 1, f"{width} px: scale {fit}")
        for (selector, design), actual in zip(DESIGN.items(), g["controls"]):
            placed = [(actual[0] - g["client"][0]) / fit, (actual[1] - g["client"][1]) / fit,
                      actual[2] / fit, actual[3] / fit]
            check(all(abs(a - d) < 0.5 for a, d in zip(placed, design)),
                  f"{width} px: {selector} at {placed}, designed {design}")
        left, top, w, h = g["window"]
        check(left >= 0 and top >= 0 and left + w <= width and top + h <= height,
              f"{width} px: window {g['window']} outside the viewport")
        check(abs(left + w / 2 - width / 2) < 1 and abs(top + h / 2 - height / 2) < 1,
              f"{width} px: window {g['window']} not centred")
        check(g["scroll"][0] <= width and g["scroll"][1] <= height,
              f"{width} px: the page scrolls, {g['scroll']}")
        check(g["order"] == ["label", "option", "option", "option", "command", "close"],
              f"document order {g['order']}")


ZOOMED = """
const done = arguments[0];
await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));  // resized
const w = document.querySelector('[role=dialog]'), r = w.getBoundingClientRect();
const label = w.querySelector('.label').getBoundingClientRect();
const html = document.documentElement;
done({label: label.height, ratio: devicePixelRatio, viewport: [innerWidth, innerHeight],
      window: [r.left, r.right, r.bottom + scrollY],
      scroll: [html.scrollWidth, html.scrollHeight]});
"""


def zoom_to(driver, width, height, zoom):
    """The browser's zoom as it is to the page: the window's size in device
    pixels, CSS pixels `zoom` device pixels each."""
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": round(width / zoom), "height": round(height / zoom),
        "deviceScaleFactor": zoom, "mobile": False})
    return browser.wait(driver, lambda d: (g := d.execute_async_script(ZOOMED))
                        ["viewport"] == [round(width / zoom), round(height / zoom)] and g,
                        f"{width} x {height} at {zoom * 100:.0f} %")


def test_zoom(driver, server, args):
    """The browser's zoom grows the text on a 1366 x 650 window as much as
    it zooms, up to 200 % (the window is scaled down only to fit the width);
    nothing scrolls sideways, down to 320 CSS pixels, and a window taller
    than the viewport can be scrolled to its end."""
    open_page(driver, server)
    for _ in range(2):
        press_button(driver)
    browser.wait(driver, lambda d: read(d)["window"]["label"] ==
                 quiz_pages.page(quiz_pages.FIRST_QUESTION_PAGE)[0], "question 1")
    base = zoom_to(driver, 1366, 650, 1)["label"]
    # The window's size, the zoom, how much the text must grow at least (320
    # CSS pixels wide, the window is scaled down to fit).
    for width, height, zoom, least in ((1366, 650, 2, 2), (1366, 650, 3, 2), (1366, 650, 4, 2),
                                       (1280, 1024, 4, 1), (640, 480, 2, 1)):
        g = zoom_to(driver, width, height, zoom)
        growth = g["label"] * g["ratio"] / base
        what = f"{width} x {height} at {zoom * 100} %"
        check(growth >= least - 0.01, f"{what}: the text grew {growth:.2f} times")
        check(g["scroll"][0] <= g["viewport"][0], f"{what}: scrolls sideways, {g}")
        left, right, bottom = g["window"]
        check(left >= 0 and right <= g["viewport"][0], f"{what}: the window is cut, {g}")
        check(bottom <= g["scroll"][1] + 0.5, f"{what}: the window's end cannot be reached, {g}")


def ax_nodes(driver):
    tree = driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
    value = lambda node, key: (node.get(key) or {}).get("value", "")  # noqa: E731
    return [(value(n, "role"), value(n, "name"), value(n, "description"))
            for n in tree if not n.get("ignored")]


def spoken(text):
    return " ".join(text.split())  # what the accessibility tree makes of blanks


FOCUS_RECORDER = """
window.quizFocus = [];
document.addEventListener('focusin', event => {
  const t = event.target, w = t.closest('[data-window]');
  quizFocus.push([w ? w.dataset.window : null,
                  t === w ? 'window' : t.type === 'radio' ? 'option'
                  : t.classList.contains('command') ? 'button' : t.id || t.tagName]);
}, true);
"""


def test_accessibility(driver, server, args):
    """Each page as a screen reader gets it from the accessibility tree; each
    new window takes the focus itself (its name and description are spoken)
    before its first control does; the end notice is spoken with the focus."""
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": FOCUS_RECORDER})
    state = open_page(driver, server)
    handles = []
    for index in range(quiz_pages.RESULT_PAGE):
        handles.append(state["window"]["handle"])
        settled(driver, index)
        press_button(driver)
        state = turned(driver, state["window"]["handle"])
    handles.append(state["window"]["handle"])
    focus = driver.execute_script("return quizFocus")
    for index, handle in enumerate(handles):
        first = ["button"] if index < quiz_pages.FIRST_QUESTION_PAGE else \
            [] if index == quiz_pages.RESULT_PAGE else ["option"]
        # The first window takes the focus anew once the loaded page has
        # been read: a repeat of the same target is one arrival.
        got = [target for window, target in focus if window == handle]
        got = [target for i, target in enumerate(got) if i == 0 or got[i - 1] != target][:2]
        check(got == ["window"] + first, f"page {index}: the focus went to {got}")
    close_and_check_end(driver)
    browser.wait(driver, lambda d: d.execute_script("return document.activeElement.id")
                 == "restart", "the focus on 重新开始")
    check(("button", "重新开始", "测试已结束。") in ax_nodes(driver),
          f"the end notice: {[n for n in ax_nodes(driver) if n[0] == 'button']}")

    state = open_page(driver, server)
    for index in range(3):
        label, options, button = quiz_pages.page(index)
        nodes = ax_nodes(driver)
        check(("dialog", "Form1", spoken(label)) in nodes,
              f"page {index}: no dialog 'Form1' described by its text: "
              f"{[n for n in nodes if n[0] == 'dialog']}")
        check(("button", button, "") in nodes, f"page {index}: no button {button!r}")
        check(any(n[:2] == ("button", "关闭") for n in nodes), f"page {index}: no close box")
        groups = [n for n in nodes if n[0] == "radiogroup"]
        if options is None:
            check(not groups and not any(n[0] == "radio" for n in nodes),
                  f"page {index}: an option group is announced")
        else:
            check([spoken(g[1]) for g in groups] == [spoken(label)],
                  f"page {index}: groups {groups}, expected one labelled by the question")
            radios = [n[1] for n in nodes if n[0] == "radio"]
            check(radios == [spoken(o) for o in options], f"page {index}: radios {radios}")
        check(sum(n[0] == "dialog" for n in nodes) == 1, f"page {index}: not one dialog")
        press_button(driver)
        state = turned(driver, state["window"]["handle"])
    for _ in range(3, quiz_pages.RESULT_PAGE):
        press_button(driver)
        state = turned(driver, state["window"]["handle"])
    # The result page: its text and the close box, nothing else to act on.
    nodes = ax_nodes(driver)
    check(("dialog", "Form1", spoken(quiz_pages.result_text(0))) in nodes,
          f"result page: {[n for n in nodes if n[0] == 'dialog']}")
    actions = [n for n in nodes if n[0] in ("button", "radio", "radiogroup")]
    check(actions == [("button", "关闭", "")], f"result page offers {actions}")


def test_requests(driver, server, args):
    """Nothing is asked of any server but the page's own folder, and the page
    keeps its Content-Security-Policy: no violation, and inline script refused."""
    driver.get_log("performance")  # what the browser did before the page
    state = open_page(driver, server, "page/")
    for _ in range(3):
        press_button(driver)
        state = turned(driver, state["window"]["handle"])
    close_and_check_end(driver)
    urls = []
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        # The browser's own pages (its new tab) are no requests of the page.
        if message["method"] == "Network.requestWillBeSent" and not \
                message["params"].get("documentURL", "").startswith("chrome"):
            urls.append(message["params"]["request"]["url"])
    folder = server.base + "page/"
    check(urls and all(u.startswith(folder) for u in urls), f"requests outside {folder}: {urls}")
    check(all(p.startswith("/page/") for p in server.paths), f"served {server.paths}")
    for name in ("load.js", "start.js", "quiz.js", "quiz.wasm", "quiz.css", "icon.png"):
        check(folder + name in urls, f"{name} was never requested: {urls}")
    console = [e["message"] for e in driver.get_log("browser")]
    check(not console, f"the console has: {console}")
    # The program is asked for once the first page is painted, not while.
    timing = driver.execute_script("""
        const start = name => performance.getEntriesByName(new URL(name, location).href)
                                         .map(e => e.startTime)[0];
        return {paint: performance.getEntriesByName('first-contentful-paint')
                                  .map(e => e.startTime)[0],
                program: [start('start.js'), start('quiz.js'), start('quiz.wasm')]};""")
    check(timing["paint"] is not None and None not in timing["program"], f"timing {timing}")
    check(all(t >= timing["paint"] for t in timing["program"]),
          f"the program was asked for before the first paint: {timing}")
    # The policy is in force: an inline script is refused, with a report.
    refused = driver.execute_async_script("""
        const done = arguments[0];
        document.addEventListener('securitypolicyviolation',
                                  e => done(e.violatedDirective), {once: true});
        const s = document.createElement('script');
        s.textContent = 'document.documentElement.dataset.inline = "ran"';
        document.head.append(s);""")
    check(refused.startswith("script-src"), f"inline script: {refused}")
    check(driver.execute_script("return document.documentElement.dataset.inline") is None,
          "an inline script ran")


FAULT_REPORTS = {
    # The program's own wording: the kind of error, then its detail.
    "overflow": "运行时错误：溢出\n\nPageIndex 32767 + 1 超出 16 位整数的范围",
    "start-up": "运行时错误：窗口操作失败\n\nquiz_dom_set_caption failed (injected)",
}


def test_fault(driver, server, args):
    """A run-time error: every window gone, the report in an alert dialog,
    status 1; nothing the user does afterwards brings a window back."""
    kind = args[0]
    driver.get(server.base)
    if kind == "overflow":
        state = browser.wait(driver, lambda d: read(d)["count"] == 1 and read(d), "a window")
        check(state["window"]["label"] == "Label1", "the design state on a page of no number")
        press_button(driver)
    state = browser.wait(driver, lambda d: (s := read(d))["alerts"] and s, "the report")
    check(state["count"] == 0, f"{state['count']} windows left after the error")
    check(state["alerts"] == [{"title": "运行时错误", "report": FAULT_REPORTS[kind]}],
          f"alerts {state['alerts']}")
    check(state["status"] == "1", f"status {state['status']!r}")
    if browser.ACCESSIBILITY_TREE:
        nodes = ax_nodes(driver)
        check(("alertdialog", "运行时错误", spoken(FAULT_REPORTS[kind])) in nodes,
              f"alert not announced: {[n for n in nodes if n[0] == 'alertdialog']}")
    ActionChains(driver).send_keys(Keys.ENTER).perform()  # its button has the focus
    state = browser.wait(driver, lambda d: (s := read(d))["ended"] and s, "the end")
    check(state["count"] == 0 and not state["alerts"] and state["status"] == "1",
          f"after the report: {state}")


def test_unloaded_at_load(driver, server, args):
    """A start-up form that unloads itself in its load: no window on the
    page, no report, and the run ends with status 0 as after the last close."""
    driver.get(server.base)
    state = browser.wait(driver, lambda d: (s := read(d))["status"] is not None and s, "an end")
    check(state["status"] == "0", f"status {state['status']!r}")
    check(state["count"] == 0 and not state["alerts"], f"state {state}")
    check(state["ended"], "the page does not say the quiz has ended")


def test_missing_program(driver, server, args):
    """A page whose program cannot be loaded says so and ends with status 1."""
    driver.get(server.base)
    state = browser.wait(driver, lambda d: (s := read(d))["status"] is not None and s, "an end")
    check(state["status"] == "1" and state["count"] == 0, f"state {state}")
    check(driver.find_element("id", "load-failed").is_displayed(), "no word of the failure")


def remove(name):
    return lambda folder: os.remove(os.path.join(folder, name))


def cut(name):
    """Keeps the first half of the file, as a transfer cut short does."""
    def spoil(folder):
        path = os.path.join(folder, name)
        with open(path, "rb") as f:
            data = f.read()
        with open(path, "wb") as f:
            f.write(data[:len(data) // 2])
    return spoil


# How the page is spoiled (None: opened from disk as it is), and what it then
# says, after 测试无法运行：.
LOAD_FAULTS = {
    "from-disk": (None, "这个页面是从磁盘打开的，浏览器不让它加载自己的程序。"
                        "请用网页服务器提供这个文件夹（例如 scripts/run-web），再打开服务器的地址。"),
    "no-script": (remove("quiz.js"), "程序文件 quiz.js 没有加载成功。"),
    "cut-script": (cut("quiz.js"), "程序文件 quiz.js 已损坏，无法运行。"),
    "no-program": (remove("quiz.wasm"), "程序文件 quiz.wasm 没有加载成功（服务器答复 404）。"),
    "cut-program": (cut("quiz.wasm"), "程序文件 quiz.wasm 已损坏，无法运行。"),
    "no-loader": (remove("load.js"), "页面的脚本 load.js 没有加载成功。"),
    "no-starter": (remove("start.js"), "页面的脚本 start.js 没有加载成功。"),
    "cut-starter": (cut("start.js"), "页面的脚本 start.js 已损坏，无法运行。"),
}

NOTICES = """
return [...document.querySelectorAll('.notice')].filter(e => e.checkVisibility({
    visibilityProperty: true})).map(e => e.textContent.trim());
"""


def test_load_fault(driver, server, args):
    """Whatever part of the page fails to load, it says which, in place of a
    window, and is not left saying that it loads."""
    fault = args[0]
    if LOAD_FAULTS[fault][0] is None:
        driver.get("file://" + os.path.join(server.folder, "index.html"))
    else:
        driver.get(server.base)
    expected = "测试无法运行：" + LOAD_FAULTS[fault][1]
    notices = browser.wait(driver, lambda d: d.execute_script(NOTICES), "a notice")
    check(notices == [expected], f"notices {notices}, expected {expected!r}")
    state = read(driver)
    shown = driver.execute_script("return [...document.querySelectorAll('[role=dialog]')]"
                                  ".filter(w => w.checkVisibility({visibilityProperty: true}))"
                                  ".length")
    check(shown == 0, f"{shown} windows beside the notice")
    check(state["status"] == (None if fault == "no-loader" else "1"), f"status {state['status']!r}")
    check(not driver.find_element("id", "loading").is_displayed(), "still says it is loading")


class LoadHandler(browser.QuietHandler):
    """Serves quiz.wasm as the test sets the server up: with another type
    (`wasm_type`), or only once `release` is set."""

    def guess_type(self, path):
        if path.endswith(".wasm") and getattr(self.server, "wasm_type", None):
            return self.server.wasm_type
        return super().guess_type(path)

    def do_GET(self):
        if self.path.endswith("quiz.wasm") and hasattr(self.server, "release"):
            self.server.release.wait(browser.PATIENCE)
        super().do_GET()


def test_wrong_type(driver, server, args):
    """quiz.wasm served as application/octet-stream: the quiz runs all the same."""
    server.wasm_type = "application/octet-stream"
    state = open_page(driver, server)
    check_page(state, 0, 0)
    served = driver.execute_async_script(
        "fetch('quiz.wasm').then(r => arguments[0](r.headers.get('content-type')))")
    check(served == server.wasm_type, f"quiz.wasm was served as {served!r}")
    press_button(driver)
    check_page(turned(driver, state["window"]["handle"]), 1, 0)


def test_loading(driver, server, args):
    """While the program is on its way the page says it is loading, to the
    eye and to a screen reader; once it runs, no more."""
    server.release = threading.Event()
    driver.get(server.base)
    indicator = driver.find_element("id", "loading")
    browser.wait(driver, lambda d: indicator.is_displayed(), "the loading indicator")
    check(not loaded(driver), "the program ran while quiz.wasm was held back")
    check(any(n[0] == "status" for n in ax_nodes(driver)), "no status node while loading")
    texts = [n for n in ax_nodes(driver) if n[0] == "StaticText" and n[1] == "正在加载…"]
    check(texts, "a screen reader is not told that the page loads")
    server.release.set()
    state = browser.wait(driver, lambda d: loaded(d) and read(d), "the program running")
    check_page(state, 0, 0)
    check(not indicator.is_displayed(), "still says it is loading once the quiz runs")


def test_first_page(driver, server, args):
    """The first page is in the page's HTML: there before any script runs,
    and shown with scripts off, in the design's places; the program takes
    that very window over."""
    source = urllib.request.urlopen(server.base, timeout=browser.PATIENCE).read().decode()
    label, _, button = quiz_pages.page(0)
    for text in ('role="dialog"', ">Form1<", f">{label}<", f">{button}<"):
        check(text in source, f"the page's HTML has no {text}")
    driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": True})
    driver.get(server.base)
    state = read(driver)
    check_page(state, 0, 0)
    check(state["status"] is None and not loaded(driver), "a script ran")
    notices = driver.execute_script(NOTICES)
    check(notices == ["这个测试需要启用 JavaScript。"], f"with scripts off the page says {notices}")
    check(not driver.find_element("id", "loading").is_displayed(), "loading, with scripts off")
    # Nor does the page give up on the loader later and hide the window.
    timeline = driver.execute_script(
        "return getComputedStyle(document.getElementById('desktop')).animationName")
    check(timeline == "none", f"with scripts off the window runs the animation {timeline!r}")
    # Scripts off, no animation frame comes: the boxes as laid out now.
    boxes = driver.execute_script("""
        const box = el => { const r = el.getBoundingClientRect();
                            return [r.left, r.top, r.width, r.height]; };
        return ['.client', '.label', '.command'].map(
            s => box(document.querySelector('[role=dialog] ' + s)));""")
    client = boxes[0]
    for selector, actual in zip((".label", ".command"), boxes[1:]):
        design = DESIGN[selector]
        placed = [actual[0] - client[0], actual[1] - client[1], actual[2], actual[3]]
        check(all(abs(a - d) < 0.5 for a, d in zip(placed, design)),
              f"{selector} at {placed}, designed {design}")
    driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": False})

    server.release = threading.Event()
    driver.get(server.base)
    driver.execute_script("document.querySelector('[role=dialog]').quizMark = 'from the HTML'")
    server.release.set()
    state = browser.wait(driver, lambda d: loaded(d) and read(d), "the program running")
    check_page(state, 0, 0)
    check(driver.execute_script("return document.querySelector('[role=dialog]').quizMark")
          == "from the HTML", "the program built another first window")
    press_button(driver)
    check_page(turned(driver, state["window"]["handle"]), 1, 0)


def test_early_press(driver, server, args):
    """A press on the first window's button (or close box) before the program
    has taken over says at once that the page loads, and is made once it runs:
    one page turned (or the quiz ended)."""
    server.release = threading.Event()
    driver.get(server.base)
    check(read(driver)["count"] == 1, "no first window before the program runs")
    target = ".close" if args[0] == "close" else ".command"
    ActionChains(driver).click(element(driver, target)).perform()
    check(driver.find_element("id", "loading").is_displayed(), "a press waits, unannounced")
    check(not loaded(driver), "the program ran while quiz.wasm was held back")
    server.release.set()
    if args[0] == "close":
        state = browser.wait(driver, lambda d: (s := read(d))["count"] == 0 and s, "the end")
        check(state["status"] == "0" and state["ended"], f"after the close box: {state}")
    else:
        state = browser.wait(driver, lambda d: loaded(d) and (s := read(d))["window"]["label"]
                             != quiz_pages.page(0)[0] and s, "the press made")
        check_page(state, 1, 0)
        settled(driver, 1)
        check_page(read(driver), 1, 0)  # and no second page
    check(not driver.find_element("id", "loading").is_displayed(), "still says it is loading")


TESTS = {"first-page": test_first_page, "early-press": test_early_press, "presses": test_presses, "zoom": test_zoom, "load-fault": test_load_fault, "wrong-type": test_wrong_type, "loading": test_loading,
         "missing-program": test_missing_program, "walk": test_walk, "double-click": test_double_click, "keyboard": test_keyboard,
         "close": test_close, "layout": test_layout, "accessibility": test_accessibility,
         "requests": test_requests, "fault": test_fault,
         "unloaded-at-load": test_unloaded_at_load}


def main():
    folder, name, args = sys.argv[1], sys.argv[2], sys.argv[3:]
    with tempfile.TemporaryDirectory(prefix="quiz-web-") as root:
        # The page in a folder of a larger site, so that a request outside it shows.
        shutil.copytree(folder, os.path.join(root, "page"))
        if name == "missing-program":
            os.remove(os.path.join(root, "page", "quiz.wasm"))
        with open(os.path.join(root, "outside.txt"), "w") as f:
            f.write("not the page's\n")
        if name == "load-fault" and LOAD_FAULTS[args[0]][0] is not None:
            LOAD_FAULTS[args[0]][0](os.path.join(root, "page"))
        served = root if name == "requests" else os.path.join(root, "page")
        with browser.serve(served, LoadHandler) as server, browser.launch() as driver:
            server.folder = os.path.join(root, "page")
            try:
                TESTS[name](driver, server, args)
            except (Failure, JavascriptException) as failure:
                print(f"FAIL: {failure}", file=sys.stderr)
                return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
