"""Firefox behind the part of Selenium's WebDriver that the page's tests,
screenshot and benchmark use, so that the same cases run in both engines.
The browser is driven over WebDriver BiDi by a node process (firefox/
driver.mjs, puppeteer-core) that takes one JSON request a line. Selenium's
ActionChains work unchanged: their W3C actions go to BiDi as they are.

With QUIZ_FIREFOX_ACCESSIBLE=1 (in a session with a display and an AT-SPI
bus: tests/support/session --x11 --buses) Firefox runs with a window and its
accessibility tree is read from the bus, as a screen reader reads it."""
import json
import os
import queue
import subprocess
import sys
import threading
import time

from selenium.common.exceptions import (JavascriptException, NoSuchElementException,
                                        WebDriverException)
from selenium.webdriver.remote.command import Command
from selenium.webdriver.remote.webelement import WebElement

DRIVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "web", "firefox",
                      "driver.mjs")
SKIPPED = 77
# How long an answer may take beyond a script's own timeout before the driver
# is taken for hung; it only ends a wait that would never end.
SLACK_SECONDS = 60
ACCESSIBLE = os.environ.get("QUIZ_FIREFOX_ACCESSIBLE") == "1"
# The object replacement character: where a child's text stands in its
# parent's text on AT-SPI.
EMBEDDED = "\ufffc"


class FirefoxElement(WebElement):
    """A node found on the page: an id the node process keeps its handle by."""

    def is_displayed(self):
        return self._parent.call("displayed", element=self._id)


class FirefoxDriver:
    def __init__(self, node, node_dir, width, height):
        self.session_id = "firefox"
        self._next = 0
        self._lock = threading.Lock()
        self._script_seconds = 30
        self._process = subprocess.Popen(
            [node, DRIVER, node_dir, str(width), str(height)], stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, text=True, encoding="utf-8")
        # Lines are read beside, so that a driver that hangs is told, not waited for.
        self._lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        if not self._answer("start-up"):
            self.quit()
            raise WebDriverException(f"Firefox did not start (status {self._process.poll()})")
        self._tree = None

    def _read(self):
        for line in self._process.stdout:
            self._lines.put(line)
        self._lines.put("")

    def _answer(self, command):
        try:
            return self._lines.get(timeout=self._script_seconds + SLACK_SECONDS)
        except queue.Empty:
            self.quit()
            raise WebDriverException(f"the Firefox driver did not answer {command}") from None

    def call(self, command, **params):
        with self._lock:
            self._next += 1
            request = {"id": self._next, "command": command, **params}
            try:
                self._process.stdin.write(json.dumps(request) + "\n")
                self._process.stdin.flush()
            except BrokenPipeError:
                pass  # told below, from the answer that never comes
            line = self._answer(command)
        if not line:
            raise WebDriverException(
                f"the Firefox driver ended (status {self._process.wait()}) during {command}")
        answer = json.loads(line)
        if answer["id"] != request["id"]:
            raise WebDriverException(f"answer {answer['id']} to request {request['id']}")
        if "error" in answer:
            raise (JavascriptException if answer["script"] else WebDriverException)(answer["error"])
        return answer["value"]

    # What Selenium's ActionChains call.
    def execute(self, command, params=None):
        if command == Command.W3C_ACTIONS:
            return self.call("actions", actions=params["actions"])
        raise WebDriverException(f"{command} is not offered for Firefox")

    def get(self, url):
        self.call("get", url=url)

    def execute_script(self, body, *args):
        return self.call("script", body=body, args=list(args), asynchronous=False)

    def execute_async_script(self, body, *args):
        return self.call("script", body=body, args=list(args), asynchronous=True)

    def set_script_timeout(self, seconds):
        self.call("timeout", milliseconds=int(seconds * 1000))
        self._script_seconds = seconds

    def find_element(self, by, value):
        selectors = {"css selector": value, "id": f'[id="{value}"]'}
        if by not in selectors:
            raise WebDriverException(f"find by {by} is not offered for Firefox")
        element = self.call("find", selector=selectors[by])
        if element is None:
            raise NoSuchElementException(f"no element {by} {value!r}")
        return FirefoxElement(self, element)

    def save_screenshot(self, path):
        self.call("screenshot", path=os.path.abspath(path))
        return True

    def get_log(self, kind):
        """Chromium's logs as its driver gives them, in as much as the tests
        read: the page's requests as DevTools events, the console's lines."""
        if kind == "performance":
            return [{"message": json.dumps({"message": {
                "method": "Network.requestWillBeSent",
                "params": {"documentURL": r["document"], "request": {"url": r["url"]}}}})}
                for r in self.call("log", kind="requests")]
        if kind == "browser":
            return [{"message": text} for text in self.call("log", kind="console")]
        raise WebDriverException(f"no log {kind!r} in Firefox")

    def execute_cdp_cmd(self, method, params):
        """The DevTools commands the tests use, done the BiDi way; a test that
        needs one Firefox has no counterpart of is skipped, saying why."""
        if method == "Emulation.setDeviceMetricsOverride":
            return self.call("viewport", width=params["width"], height=params["height"],
                             scale=params.get("deviceScaleFactor", 1))
        if method == "Network.setCacheDisabled":
            return self.call("cache", enabled=not params["cacheDisabled"])
        if method == "Page.addScriptToEvaluateOnNewDocument":
            return self.call("preload", source=params["source"])
        if method == "Emulation.setScriptExecutionDisabled":
            self._tree = None  # another Firefox
            return self.call("scripts", enabled=not params["value"])
        if method == "Accessibility.getFullAXTree":
            return {"nodes": self._accessibility_tree()}
        if method == "Emulation.setTouchEmulationEnabled":
            return None  # Firefox takes a touch pointer's actions as they come
        if method == "Input.dispatchMouseEvent" and params.get("button", "left") == "left":
            return self._press("mouse", params["type"] == "mousePressed", params)
        if method == "Input.dispatchTouchEvent":
            points = params["touchPoints"]
            if params["type"] in ("touchStart", "touchEnd") and len(points) == (
                    params["type"] == "touchStart"):
                return self._press("touch", params["type"] == "touchStart",
                                   points[0] if points else params)
        print(f"skipped: Firefox offers a WebDriver client nothing like {method}", file=sys.stderr)
        raise SystemExit(SKIPPED)

    def _accessibility_tree(self):
        """The page's accessibility tree as DevTools gives it, in as much as
        the tests read: each node's role, name and description, in tree
        order; a run of text the node's own, a static text node of it."""
        if not ACCESSIBLE:
            print("skipped: a headless Firefox has no accessibility tree; run the test with "
                  "QUIZ_FIREFOX_ACCESSIBLE=1 on a display with an AT-SPI bus", file=sys.stderr)
            raise SystemExit(SKIPPED)
        if self._tree is None:
            self._tree = AccessibilityTree(self.call("process"))
        # Firefox sends the page's tree to its parent process once a frame is
        # done, ahead of the answer of any script after it: two frames on,
        # what the bus is told is the page as it is now.
        self.execute_async_script(
            "requestAnimationFrame(() => requestAnimationFrame(() => arguments[0]()))")
        url = self.execute_script("return location.href")
        return self._tree.nodes(url, self._script_seconds)

    def _press(self, pointer, down, params):
        """A press and its release, given one at a time as DevTools takes
        them, sent as one BiDi pointer action sequence on the release (at the
        press's place, the time between them a pause), so that nothing but
        the pause comes between the two."""
        if down:
            self._pressed = (pointer, round(params["x"]), round(params["y"]),
                             params.get("timestamp"))
            return None
        pressed = getattr(self, "_pressed", None)
        self._pressed = None
        if pressed is None or pressed[0] != pointer:
            raise WebDriverException(f"a {pointer} release with no press before it")
        _, x, y, at = pressed
        held = 0
        if at is not None and params.get("timestamp") is not None:
            held = max(0, round((params["timestamp"] - at) * 1000))
        steps = [{"type": "pointerMove", "x": x, "y": y, "origin": "viewport", "duration": 0},
                 {"type": "pointerDown", "button": 0}]
        if held:
            steps.append({"type": "pause", "duration": held})
        steps.append({"type": "pointerUp", "button": 0})
        # A source of each kind of its own: BiDi keeps a source's kind for
        # the session, and Selenium's mouse is "mouse".
        source = {"type": "pointer", "id": "finger" if pointer == "touch" else "mouse",
                  "parameters": {"pointerType": pointer}, "actions": steps}
        return self.call("actions", actions=[source])

    def quit(self):
        """Ends Firefox and the driver; a driver that does not end when asked
        is ended (SIGTERM first: puppeteer then closes Firefox with it)."""
        if self._process.poll() is not None:
            return
        try:
            self._process.stdin.write(json.dumps({"command": "quit"}) + "\n")
            self._process.stdin.close()
            self._process.wait(timeout=30)
            return
        except (BrokenPipeError, OSError, subprocess.TimeoutExpired):
            pass
        self._process.terminate()
        try:
            self._process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.wait()


class AccessibilityTree:
    """Firefox's accessibility tree on the AT-SPI bus: the application of
    Firefox's process, the document of a page in it."""

    # AT-SPI's roles by the names the tests know them by (DevTools'); the
    # ARIA role a node was given (its attribute xml-roles) comes first.
    ROLES = {"push button": "button", "radio button": "radio", "status bar": "status",
             "dialog": "dialog", "alert": "alert", "paragraph": "paragraph",
             "document web": "RootWebArea", "section": "generic", "grouping": "group"}

    def __init__(self, pid):
        try:
            import pyatspi
            from gi.repository import GLib
        except ImportError:
            print("skipped: python3-pyatspi is not installed", file=sys.stderr)
            raise SystemExit(SKIPPED) from None
        self._atspi = pyatspi
        self._error = GLib.Error
        self._pid = pid

    def _application(self):
        desktop = self._atspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            try:
                if app is not None and app.get_process_id() == self._pid:
                    return app
            except self._error:
                pass  # an application that has just left the bus
        return None

    def _document(self, app, url):
        """The document of `url` among Firefox's windows: searched through the
        browser's own controls, not into the documents."""
        found = []
        todo = [app]
        while todo:
            node = todo.pop()
            if node is None:
                continue
            if node.getRole() == self._atspi.ROLE_DOCUMENT_WEB:
                try:
                    if node.queryDocument().getAttributeValue("DocURL") == url:
                        found.append(node)
                except NotImplementedError:
                    pass
                continue
            todo.extend(node.getChildAtIndex(i) for i in range(node.childCount))
        return found[0] if len(found) == 1 else None

    def nodes(self, url, seconds):
        """The document's nodes; waits (up to `seconds`) for Firefox to show
        the application and the document on the bus."""
        deadline = time.monotonic() + seconds
        while True:
            app = self._application()
            document = app and self._document(app, url)
            if document is not None:
                break
            if time.monotonic() > deadline:
                what = "its document of " + url if app else f"process {self._pid}"
                raise WebDriverException(f"Firefox shows no {what} on the AT-SPI bus")
            time.sleep(0.1)
        found = []
        try:
            self._walk(document, found)
        except self._error as error:
            raise WebDriverException(f"Firefox's accessibility tree could not be read: {error}")
        return found

    def _walk(self, node, found):
        attributes = dict(a.split(":", 1) for a in node.getAttributes() if ":" in a)
        role = attributes.get("xml-roles", "").split(" ")[0] or \
            self.ROLES.get(node.getRoleName(), node.getRoleName())
        found.append(self._node(role, node.name, node.description))
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
        try:
            text = node.queryText()
            runs = text.getText(0, text.characterCount).split(EMBEDDED)
        except NotImplementedError:
            runs = [""]
        # A node's text is its own runs with its children between them.
        for index, run in enumerate(runs):
            if run.strip():
                found.append(self._node("StaticText", run, ""))
            if index < len(children) and children[index] is not None:
                self._walk(children[index], found)
        for child in children[len(runs):]:
            if child is not None:
                self._walk(child, found)

    @staticmethod
    def _node(role, name, description):
        return {"role": {"value": role}, "name": {"value": name},
                "description": {"value": description}}
