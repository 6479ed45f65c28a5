#!/usr/bin/env python3
"""The quiz page's first paint against the static page's, in one engine:

  first_paint.py [--engine chromium|firefox] LOADS QUIZ_FOLDER STATIC_FOLDER

Loads each page LOADS times, taking turns (quiz, static, static, quiz, ...,
so that neither is always the one after the other), each a fresh navigation
with the cache off from a blank page the browser has been idle on for a
moment, as a user opens the page (loaded back to back, a page meets the
browser still tearing down the one before, its program and its garbage: in
Firefox that spread the figures, p95 165 ms against a median of 86, and
moved the ratio by some 3 %), and prints for each page the median, the 95th
percentile and the count of its first contentful paint, then the ratio of
the medians. The figure is the browser's own paint timing entry. Chromium
coarsens it to 4 ms steps on a page that is not cross-origin isolated, which
moves a ratio of two ~55 ms medians in steps of 7 %: both pages are served
isolated (the same two headers on every file), which gives its full
precision and changes nothing else either page does. Where Chromium's entry
also has the time its frame was painted (paintTime, before the compositor
presents it), that is printed too. Exits 77 when the browser cannot be had."""
import statistics
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from quiztest import browser  # noqa: E402


# How long the browser is left on the blank page before each load.
IDLE_SECONDS = 0.3


class IsolatedHandler(browser.QuietHandler):
    """Serves the folder cross-origin isolated."""

    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        super().end_headers()


FIRST_PAINT = """
const done = arguments[0];
const look = () => {
  const paint = performance.getEntriesByName('first-contentful-paint')[0];
  if (paint && document.querySelector('[role=dialog]'))
    done([paint.startTime, paint.paintTime || null, crossOriginIsolated]);
  else requestAnimationFrame(look);
};
look();
"""


def navigate(driver, url):
    """A fresh load of url: [its first contentful paint, the time its frame
    was painted (None where the engine gives none), whether the page is
    cross-origin isolated]."""
    driver.get("about:blank")
    time.sleep(IDLE_SECONDS)
    driver.get(url)
    return driver.execute_async_script(FIRST_PAINT)


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def main():
    if len(sys.argv) != 4:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    loads, quiz_folder, static_folder = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    with browser.serve(quiz_folder, IsolatedHandler) as quiz, \
            browser.serve(static_folder, IsolatedHandler) as static, \
            browser.launch() as driver:
        driver.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": True})
        for _ in range(3):  # untimed warm-ups
            navigate(driver, quiz.base)
            navigate(driver, static.base)
        times = {"quiz": [], "static": []}
        for turn in range(loads):
            order = (("quiz", quiz), ("static", static))
            for name, server in order if turn % 2 == 0 else order[::-1]:
                start, paint, isolated = navigate(driver, server.base)
                if not isolated:
                    print(f"the {name} page is not cross-origin isolated", file=sys.stderr)
                    return 1
                times[name].append((start, paint))
    print(f"{browser.ENGINE}, {loads} loads of each page, interleaved")
    for column, label in ((0, "first contentful paint"), (1, "its frame painted")):
        if column and any(t[1] is None or t[1] == t[0] for values in times.values()
                          for t in values):
            continue  # no paint time of its own in this engine
        medians = {}
        for name, values in times.items():
            figures = [t[column] for t in values]
            medians[name] = statistics.median(figures)
            print(f"  {label}, {name}: median {medians[name]:.2f} ms, "
                  f"p95 {percentile(figures, 0.95):.2f} ms, "
                  f"mean {statistics.fmean(figures):.2f} ms, "
                  f"n {len(figures)}")
        print(f"  {label}: quiz / static {medians['quiz'] / medians['static']:.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
