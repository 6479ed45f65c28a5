#!/usr/bin/env python3
"""Benchmarks of the quiz page in headless Chromium against a static HTML page
of its first page, both served the same way from a local folder:

  web_bench.py OUT_DIR RUNS TURNS QUIZ_FOLDER STATIC_FOLDER

writes to OUT_DIR
  web_size           gzipped bytes of every file of each page: quiz, static
  web_nav_quiz,      navigation to the first contentful paint, which on both
  web_nav_static     pages is the window's (nothing else on them paints; the
                     quiz's first window is in its HTML), ms
  web_turn           click on Command1 to the end of the next page's first
                     frame, ms: the wait for the display's next frame included
  web_turn_dom       click on Command1 to the next page's window in the DOM
                     (the end of the click's dispatch), ms
  web_turn_work      the same turn without that wait: to the window in the
                     DOM, plus the first frame's own work from its start
                     (its animation callback) to its end, ms

Each navigation is a fresh load with the browser's cache off, the two pages
taking turns, each first in every other turn, both served cross-origin
isolated so that the paint time has its full precision (first_paint.py).
A turn is timed in the page from the click event's time stamp (the input's)
to the end of the first frame after it (a message posted from
that frame's animation callback runs once the frame is rendered). Exits 77
when the browser cannot be had."""
import gzip
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from quiztest import browser  # noqa: E402
from quiztest import fixture as quiz_fixture  # noqa: E402
import first_paint  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402

TURN_TIMER = """
window.quizTurns = [];
addEventListener('click', event => {
  const start = event.timeStamp;
  const turn = {};
  // Listeners on the window run first (capture) and last (bubbling).
  addEventListener('click', () => { turn.dom = performance.now() - start; }, {once: true});
  requestAnimationFrame(() => {
    turn.begin = performance.now() - start;
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      turn.frame = performance.now() - start;
      turn.work = turn.dom + turn.frame - turn.begin;
      quizTurns.push(turn);
    };
    channel.port2.postMessage(null);
  });
}, true);
"""

# What a page shows: every visible element's text and box.
SHOWN = """
return [...document.querySelectorAll('#desktop *')].filter(e => e.getClientRects().length)
  .map(e => { const r = e.getBoundingClientRect();
              return [e.tagName, e.children.length ? '' : e.textContent,
                      Math.round(r.left), Math.round(r.top), Math.round(r.width),
                      Math.round(r.height)]; });
"""


def gzipped_size(folder):
    total = 0
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            total += len(gzip.compress(f.read(), compresslevel=9, mtime=0))
    return total


def navigate(driver, url):
    """A fresh load of url; its first contentful paint, ms."""
    return first_paint.navigate(driver, url)[0]


def main():
    out, runs, turns, quiz_folder, static_folder = sys.argv[1:6]
    runs, turns = int(runs), int(turns)
    with open(os.path.join(out, "web_size"), "w") as f:
        f.write(f"{gzipped_size(quiz_folder)} {gzipped_size(static_folder)}\n")

    isolated = first_paint.IsolatedHandler
    with browser.serve(quiz_folder, isolated) as quiz, \
            browser.serve(static_folder, isolated) as static, browser.launch() as driver:
        driver.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": True})
        # The baseline must be the same first page, or the ratio means nothing.
        navigate(driver, quiz.base)
        quiz_page = driver.execute_script(SHOWN)
        navigate(driver, static.base)
        if driver.execute_script(SHOWN) != quiz_page:
            print("the static page is not the quiz's first page", file=sys.stderr)
            return 1
        for _ in range(3):  # untimed warm-ups
            navigate(driver, quiz.base)
            navigate(driver, static.base)
        times = {"quiz": [], "static": []}
        pages = (("quiz", quiz), ("static", static))
        for turn in range(runs):
            for name, server in pages if turn % 2 == 0 else pages[::-1]:
                times[name].append(navigate(driver, server.base))
        for name, values in times.items():
            with open(os.path.join(out, f"web_nav_{name}"), "w") as f:
                f.write("\n".join(f"{v:.3f}" for v in values) + "\n")

        driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": TURN_TIMER})
        timed = []
        while len(timed) < turns:
            navigate(driver, quiz.base)
            # The first window is in the HTML: a press before the program
            # has taken it over waits for the program, no turn to time.
            browser.wait(driver, lambda d: d.execute_script(
                "return document.documentElement.dataset.load") == "ready", "the program")
            for page in range(quiz_fixture.RESULT_PAGE):
                button = driver.find_element("css selector", "[role=dialog] .command")
                # Each press apart from the last: quick presses at one place
                # are one multi-click, which turns one page.
                ActionChains(driver).move_to_element_with_offset(
                    button, 8 if page % 2 else -8, 0).click().perform()
                browser.wait(driver, lambda d: len(d.execute_script(
                    "return quizTurns")) == page + 1, "the turn's frame")
            timed += driver.execute_script("return quizTurns")
        for name, key in (("web_turn", "frame"), ("web_turn_dom", "dom"),
                          ("web_turn_work", "work")):
            with open(os.path.join(out, name), "w") as f:
                f.write("\n".join(f"{t[key]:.3f}" for t in timed[:turns]) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
