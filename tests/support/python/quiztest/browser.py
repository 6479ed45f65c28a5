"""A headless browser on a page served from a folder of its own, for the web
page's tests, benchmarks and screenshot: Chromium through Selenium's driver,
or with `--engine firefox` among the program's arguments (taken out of
sys.argv here) Firefox through firefox_driver.py, which offers the same calls.
Exits 77 (skipped) when the engine, its driver or Selenium is not installed; a
tool that is there but fails is an error."""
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
FIREFOX = "/usr/bin/firefox-esr"
SKIPPED = 77
ENGINES = ("chromium", "firefox")


def skip(reason):
    print(f"skipped: {reason}", file=sys.stderr)
    sys.exit(SKIPPED)


def take_engine(argv):
    """The engine `--engine NAME` names, taken out of argv; Chromium without."""
    if "--engine" not in argv:
        return "chromium"
    at = argv.index("--engine")
    if at + 1 >= len(argv) or argv[at + 1] not in ENGINES:
        print(f"--engine takes one of {', '.join(ENGINES)}", file=sys.stderr)
        sys.exit(2)
    engine = argv[at + 1]
    del argv[at:at + 2]
    return engine


ENGINE = take_engine(sys.argv)

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    skip("python3-selenium is not installed")

if ENGINE == "chromium":
    for tool in (CHROMIUM, CHROMEDRIVER):
        if not os.access(tool, os.X_OK):
            skip(f"{tool} is not installed")
else:
    NODE = shutil.which("node")
    # Where scripts/install-node-deps put the driver's npm packages.
    NODE_DIR = os.environ.get("QUIZ_WEB_NODE_DIR", "")
    if not os.access(FIREFOX, os.X_OK):
        skip(f"{FIREFOX} is not installed (Debian's firefox-esr)")
    if not NODE:
        skip("node is not installed")
    if not os.path.isdir(os.path.join(NODE_DIR, "node_modules", "puppeteer-core")):
        skip("the Firefox driver's npm packages are not installed: run "
             "scripts/install-node-deps DIR and set QUIZ_WEB_NODE_DIR=DIR")
    from quiztest import firefox_driver

# Whether the browser shows the test its accessibility tree: Firefox only
# with a window, on an AT-SPI bus (firefox_driver.ACCESSIBLE).
ACCESSIBILITY_TREE = ENGINE == "chromium" or firefox_driver.ACCESSIBLE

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


@contextlib.contextmanager
def firefox(width=1024, height=768):
    """A fresh headless Firefox with its own profile, the page's requests
    and console kept."""
    driver = firefox_driver.FirefoxDriver(NODE, NODE_DIR, width, height)
    try:
        driver.set_script_timeout(PATIENCE)
        yield driver
    finally:
        driver.quit()


def launch(width=1024, height=768):
    """The engine the command line chose, as chromium() or firefox() give it."""
    return (firefox if ENGINE == "firefox" else chromium)(width, height)


def wait(driver, condition, what):
    """Waits until `condition(driver)` is true and returns its value."""
    return WebDriverWait(driver, PATIENCE, poll_frequency=0.02).until(
        condition, message=f"the page never reached: {what}")
