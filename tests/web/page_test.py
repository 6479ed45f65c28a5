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

ANSWERS is ten comma-separated answers, one a question, each the options
clicked in order (the last one counts) or '-' for none, as in A,BA,-,C,...
"""
import json
import os
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402  (exits 77 when the browser cannot be had)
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


def open_page(driver, server, path=""):
    driver.get(server.base + path)
    return browser.wait(driver, lambda d: read(d)["count"] == 1 and read(d), "the first window")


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


def parse_answers(text):
    answers = text.split(",")
    check(len(answers) == 10, "ten answers expected")
    return answers


def walk(driver, server, answers, press="click"):
    """Answers every question with the mouse and checks every page."""
    state = open_page(driver, server)
    score = 0
    for index in range(12):
        check_page(state, index, score)
        if 2 <= index <= 11:
            clicks = answers[index - 2]
            for choice in clicks.replace("-", ""):
                option = element(driver, f".option:nth-of-type({'ABC'.index(choice) + 1})")
                ActionChains(driver).click(option).perform()
            final = clicks[-1]
            checked = [o["checked"] for o in read(driver)["window"]["options"]]
            check(checked == [c == final for c in "ABC"], f"page {index}: checked {checked}")
            if final == quiz_pages.KEY[index - 2]:
                score += 10
        button = element(driver, ".command")
        actions = ActionChains(driver)
        (actions.double_click if press == "double-click" else actions.click)(button).perform()
        state = turned(driver, state["window"]["handle"])
        if press == "double-click":
            # The second click must not have turned a second page.
            check(state["window"]["label"] == quiz_pages.page(index + 1, score)[0],
                  f"a double click on page {index} turned more than one page")
    check(score == quiz_pages.score_of([a[-1] for a in answers]), "the walk's own score")
    check_page(state, 12, score)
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


def test_keyboard(driver, server, args):
    """Focus, Tab, the arrows and Space or Enter, with no mouse at all."""
    answers = parse_answers(args[0])
    state = open_page(driver, server)
    score = 0
    keys = ActionChains(driver)
    for index in range(12):
        check_page(state, index, score)
        w = state["window"]
        if 2 <= index <= 11:
            check(w["focus"] == "option1", f"page {index}: focus on {w['focus']} on arrival")
            answer = answers[index - 2]
            check(len(answer) == 1, "one answer a question on the keyboard")
            # Space chooses the focused option; an arrow moves the choice.
            moves = {"-": [], "A": [Keys.SPACE], "B": [Keys.ARROW_DOWN],
                     "C": [Keys.ARROW_DOWN, Keys.ARROW_DOWN]}[answer]
            for key in moves:
                ActionChains(driver).send_keys(key).perform()
            checked = [o["checked"] for o in read(driver)["window"]["options"]]
            check(checked == [c == answer for c in "ABC"], f"page {index}: checked {checked}")
            if answer == quiz_pages.KEY[index - 2]:
                score += 10
            ActionChains(driver).send_keys(Keys.TAB).perform()
            check(read(driver)["window"]["focus"] == "button", f"page {index}: Tab missed the button")
        else:
            check(w["focus"] == "button", f"page {index}: focus on {w['focus']} on arrival")
        keys = ActionChains(driver)
        keys.send_keys(Keys.ENTER if index % 2 == 0 else Keys.SPACE).perform()
        state = turned(driver, w["handle"])
    check_page(state, 12, score)
    check(score == quiz_pages.score_of(answers), "the walk's own score")


def test_close(driver, server, args):
    """The close box on any page ends the run with status 0; the page offers
    to start again, which begins on the first page."""
    state = open_page(driver, server)
    for index in range(int(args[0])):
        ActionChains(driver).click(element(driver, ".command")).perform()
        state = turned(driver, state["window"]["handle"])
    close_and_check_end(driver)
    ActionChains(driver).click(driver.find_element("id", "restart")).perform()
    state = browser.wait(driver, lambda d: (s := read(d))["count"] == 1 and s["status"] is None
                         and s, "the quiz started again")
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
    ActionChains(driver).click(element(driver, ".command")).perform()
    ActionChains(driver).click(element(driver, ".command")).perform()
    browser.wait(driver, lambda d: read(d)["window"]["label"].startswith("第1题"), "question 1")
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


def ax_nodes(driver):
    tree = driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
    value = lambda node, key: (node.get(key) or {}).get("value", "")  # noqa: E731
    return [(value(n, "role"), value(n, "name"), value(n, "description"))
            for n in tree if not n.get("ignored")]


def spoken(text):
    return " ".join(text.split())  # what the accessibility tree makes of blanks


def test_accessibility(driver, server, args):
    """Each page as a screen reader gets it from the accessibility tree."""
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
        ActionChains(driver).click(element(driver, ".command")).perform()
        state = turned(driver, state["window"]["handle"])
    for _ in range(3, 12):
        ActionChains(driver).click(element(driver, ".command")).perform()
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
        ActionChains(driver).click(element(driver, ".command")).perform()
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
    for name in ("quiz.js", "quiz.wasm", "quiz.css", "icon.png"):
        check(folder + name in urls, f"{name} was never requested: {urls}")
    console = [e["message"] for e in driver.get_log("browser")]
    check(not console, f"the console has: {console}")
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
        ActionChains(driver).click(element(driver, ".command")).perform()
    state = browser.wait(driver, lambda d: (s := read(d))["alerts"] and s, "the report")
    check(state["count"] == 0, f"{state['count']} windows left after the error")
    check(state["alerts"] == [{"title": "运行时错误", "report": FAULT_REPORTS[kind]}],
          f"alerts {state['alerts']}")
    check(state["status"] == "1", f"status {state['status']!r}")
    if browser.ENGINE == "chromium":  # Firefox shows a WebDriver client no accessibility tree
        nodes = ax_nodes(driver)
        check(("alertdialog", "运行时错误", spoken(FAULT_REPORTS[kind])) in nodes,
              f"alert not announced: {[n for n in nodes if n[0] == 'alertdialog']}")
    ActionChains(driver).send_keys(Keys.ENTER).perform()  # its button has the focus
    state = browser.wait(driver, lambda d: (s := read(d))["ended"] and s, "the end")
    check(state["count"] == 0 and not state["alerts"] and state["status"] == "1",
          f"after the report: {state}")


def test_missing_program(driver, server, args):
    """A page whose program cannot be loaded says so and ends with status 1."""
    driver.get(server.base)
    state = browser.wait(driver, lambda d: (s := read(d))["status"] is not None and s, "an end")
    check(state["status"] == "1" and state["count"] == 0, f"state {state}")
    check(driver.find_element("id", "load-failed").is_displayed(), "no word of the failure")


TESTS = {"missing-program": test_missing_program, "walk": test_walk, "double-click": test_double_click, "keyboard": test_keyboard,
         "close": test_close, "layout": test_layout, "accessibility": test_accessibility,
         "requests": test_requests, "fault": test_fault}


def main():
    folder, name, args = sys.argv[1], sys.argv[2], sys.argv[3:]
    with tempfile.TemporaryDirectory(prefix="quiz-web-") as root:
        # The page in a folder of a larger site, so that a request outside it shows.
        shutil.copytree(folder, os.path.join(root, "page"))
        if name == "missing-program":
            os.remove(os.path.join(root, "page", "quiz.wasm"))
        with open(os.path.join(root, "outside.txt"), "w") as f:
            f.write("not the page's\n")
        served = root if name == "requests" else os.path.join(root, "page")
        with browser.serve(served) as server, browser.launch() as driver:
            try:
                TESTS[name](driver, server, args)
            except (Failure, JavascriptException) as failure:
                print(f"FAIL: {failure}", file=sys.stderr)
                return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
