"""A headless Chromium on a page served from a folder of its own, for the web
page's tests, benchmarks and screenshot. Exits 77 (skipped) when Chromium, its
driver or Selenium is not installed; a tool that is there but fails is an
error."""
import contextlib
import functools
import http.server
import os
import shutil
import sys
import tempfile
import threading

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
SKIPPED = 77

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    print("skipped: python3-selenium is not installed", file=sys.stderr)
    sys.exit(SKIPPED)

for tool in (CHROMIUM, CHROMEDRIVER):
    if not os.access(tool, os.X_OK):
        print(f"skipped: {tool} is not installed", file=sys.stderr)
        sys.exit(SKIPPED)

# How long to wait for the page to reach a state before the test fails; never
# a figure the test checks.
PATIENCE = 30


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    """Serves the folder, records each path asked for, logs nothing."""

    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def do_GET(self):
        self.server.paths.append(self.path)
        super().do_GET()

    def log_message(self, *args):
        pass


@contextlib.contextmanager
def serve(folder, handler=QuietHandler):
    """An HTTP server on 127.0.0.1 at a free port, serving `folder`; yields
    the server, whose `base` is its address and `paths` what was asked.
    `handler` may be a QuietHandler that serves some files otherwise."""
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(handler, directory=folder))
    server.paths = []
    server.base = f"http://127.0.0.1:{server.server_address[1]}/"
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield server
    finally:
        server.shutdown()
        server.server_close()


@contextlib.contextmanager
def chromium(width=1024, height=768):
    """A fresh headless Chromium with its own profile and the DevTools
    performance log (network events) and console log kept."""
    profile = tempfile.mkdtemp(prefix="quiz-web-profile-")
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ("--headless", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--disable-default-apps", "--lang=zh-CN",
                 f"--user-data-dir={profile}", f"--window-size={width},{height}"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium refuses to sandbox as root
    options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    try:
        driver.set_script_timeout(PATIENCE)
        yield driver
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


def wait(driver, condition, what):
    """Waits until `condition(driver)` is true and returns its value."""
    return WebDriverWait(driver, PATIENCE, poll_frequency=0.02).until(
        condition, message=f"the page never reached: {what}")
