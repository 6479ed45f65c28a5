"""The driver (drivers.py's interface) for the real Qt program on a real X11
desktop: a private Xvfb with openbox and a program beside the quiz
(tests/support/session --x11 --wm openbox --beside), and private
session and accessibility buses. What the window shows is read from outside
the program: the texts, states and focus from the accessibility tree
(AT-SPI), the quiz windows mapped from the X server's events (x11_watch).
Input is a real device's, through XTEST (x11_drive), at the place the
control's accessible extents give; the close box is the window manager's
(_NET_CLOSE_WINDOW, through wmctrl). A key typed right after a press is
typed while the press is held back (x11_hold_presses), as a busy window
manager's button grab holds it: the key reaches the program first."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from drivers import PATIENCE_SECONDS, Failure, Unsupported, offers, program_starts

SUPPORT = Path(__file__).resolve().parents[1] / "support"
from quiztest import desktop  # noqa: E402

INSIDE = "QUIZ_CONFORMANCE_X11_INSIDE"
# How long an input may take to show any effect before the reading is taken
# as it is (an input that changes nothing, or a fault the case then names).
CHANGE_SECONDS = 5
# The window is read once the server's record and the tree have stayed the
# same this long: a turn's second window, if a fault makes one, comes within
# it. It decides no outcome alone: a later change is read by the next show().
CALM_SECONDS = 0.3
# A press near the last one comes this much later than it, unless the case
# asks for clicks ms apart: longer than any desktop's double-click time, so
# that the program sees the user's next click, not the tail of the last.
LATER_SECONDS = 1.0
# How near (in pixels, in each axis) a press may be to the last to count
# with it; more than any desktop's double-click distance.
NEAR_PIXELS = 16
# How long a press is held back before a key typed right after it.
HELD_PRESS_MS = 3
KEYSYMS = {"Tab": "Tab", "BackTab": "Shift_L+Tab", "Up": "Up", "Down": "Down", "Left": "Left",
           "Right": "Right", "Space": "space", "Return": "Return"}


def skip(why):
    print(f"skipped: {why}", file=sys.stderr)
    sys.exit(77)


def enter_desktop():
    """Re-runs this process on a private Xvfb, session bus and desktop, unless
    it already runs on one; exits with that run's status. Exits 77 where a
    tool is missing."""
    if os.environ.get(INSIDE):
        return
    for tool in ("Xvfb", "dbus-daemon", "openbox", "xterm", "xprop", "wmctrl"):
        if shutil.which(tool) is None:
            skip(f"{tool} is not installed")
    found = subprocess.run(["/usr/bin/python3", "-c", "import pyatspi"], capture_output=True)
    if found.returncode != 0:
        skip("python3-pyatspi is not installed")
    runtime = tempfile.mkdtemp(prefix="conformance-x11-")
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
    env[INSIDE] = "1"
    env.pop("QT_QPA_PLATFORM", None)
    command = [str(SUPPORT / "session"), "--x11", "--buses", "--wm", "openbox", "--beside",
               "--", "/usr/bin/python3", *sys.argv]
    try:
        status = subprocess.call(command, env=env)
    finally:
        shutil.rmtree(runtime, ignore_errors=True)
    sys.exit(status)


def _pyatspi():
    # Imported on the private session only: importing it joins the
    # accessibility bus.
    import pyatspi
    return pyatspi


class X11Driver:
    LACKS = {"turn_then_click": "a click on the window left (it is off the screen by then)"}

    def __init__(self, quiz, watch, drive, hold_presses):
        self.quiz = quiz
        self.watch = watch
        self.drive_tool = drive
        self.hold_presses = hold_presses
        self.run = None
        self.scratch = None
        self.ended = None
        self.nodes = {}  # design name -> accessible, of the last reading
        self.last_press = None  # (monotonic ms, (x, y))

    # The run.

    def start(self, overflow=False):
        if overflow:
            raise Unsupported("a start where the next press overflows (the program has none)")
        self.scratch = tempfile.mkdtemp(prefix="conformance-x11-run-")
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   QT_ACCESSIBILITY="1")
        program_starts(self)
        try:
            self.run = desktop.Run(self.watch, self.drive_tool, self.scratch, "quiz",
                                   [self.quiz], env)
        except desktop.Failure as failure:
            raise Failure(str(failure)) from None
        self.settle(None)

    def program(self):
        return self.run.program

    def end(self):
        if self.ended is None and self.run is not None and self.program().poll() is not None:
            self.ended = {"status": self.program().returncode, "reports": []}
        return self.ended

    def stop(self):
        if self.run is not None:
            self.run.end()
        if self.scratch is not None:
            shutil.rmtree(self.scratch, ignore_errors=True)

    # Reading the window.

    def app(self):
        pyatspi = _pyatspi()
        screen = pyatspi.Registry.getDesktop(0)
        pid = self.program().pid
        for index in range(screen.childCount):
            app = screen.getChildAtIndex(index)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:  # an application that has just gone
                continue
        return None

    def read(self):
        """(what show() answers, the design names' accessibles, whether the
        tree and the server agree), or (None, {}, True) when no window is
        shown."""
        pyatspi = _pyatspi()
        mapped = self.run.mapped()
        app = self.app()
        frames = []
        if app is not None:
            for index in range(app.childCount):
                frame = app.getChildAtIndex(index)
                if frame is not None and frame.getState().contains(pyatspi.STATE_SHOWING):
                    frames.append(frame)
        if not frames:
            return None, {}, not mapped
        active = [f for f in frames if f.getState().contains(pyatspi.STATE_ACTIVE)]
        frame = (active or frames)[-1]
        found = {pyatspi.ROLE_LABEL: [], pyatspi.ROLE_RADIO_BUTTON: [],
                 pyatspi.ROLE_PUSH_BUTTON: []}

        def walk(node):
            for index in range(node.childCount):
                child = node.getChildAtIndex(index)
                if child is None:
                    continue
                if child.getRole() in found:
                    found[child.getRole()].append(child)
                walk(child)

        walk(frame)
        nodes, focus = {}, None

        def control(name, node):
            if node is None:
                return {"caption": "", "visible": False, "selected": False}
            nonlocal focus
            nodes[name] = node
            state = node.getState()
            if state.contains(pyatspi.STATE_FOCUSED):
                focus = name
            return {"caption": node.name, "visible": state.contains(pyatspi.STATE_SHOWING),
                    "selected": state.contains(pyatspi.STATE_CHECKED)}

        def nth(role, index):
            return found[role][index] if index < len(found[role]) else None

        shown = {"title": frame.name,
                 "label": control("Label1", nth(pyatspi.ROLE_LABEL, 0)),
                 "options": [control(f"Option{i + 1}", nth(pyatspi.ROLE_RADIO_BUTTON, i))
                             for i in range(3)],
                 "button": control("Command1", nth(pyatspi.ROLE_PUSH_BUTTON, 0))}
        shown["focus"] = focus
        shown["windows"] = len(mapped)
        # The tree has caught up with the server: as many windows showing as
        # mapped, and the one the window manager made active is active in it.
        agree = len(frames) == len(mapped) and self.run.active() in mapped and len(active) == 1
        return shown, nodes, agree

    def reading(self):
        """read(), retried while the tree changes under it."""
        last = None
        for _ in range(50):
            try:
                return self.read()
            except Exception as error:  # objects vanish while a window is replaced
                last = error
                time.sleep(0.05)
        raise Failure(f"the accessibility tree could not be read: {last!r}")

    def settle(self, before):
        """Waits for the input's effect: a reading other than `before` (None:
        any window), then one that the tree and the server agree on and that
        stays the same for CALM_SECONDS. Takes that reading."""
        start = time.monotonic()
        changed = before is None
        calm_since, last = None, None
        while True:
            now = time.monotonic()
            if self.program().poll() is not None:
                self.end()
                self.nodes = {}
                return
            shown, nodes, agree = self.reading()
            state = (shown, len(self.run.events()))
            if not changed:
                changed = state != before or now - start > CHANGE_SECONDS
            if changed and agree and shown is not None and state == last:
                if now - calm_since >= CALM_SECONDS:
                    self.nodes = nodes
                    return
            else:
                calm_since = now
            last = state
            if now - start > PATIENCE_SECONDS:
                self.nodes = nodes  # the case judges what is there
                return
            time.sleep(0.03)

    def state(self):
        shown, _, _ = self.reading()
        return (shown, len(self.run.events()))

    def show(self):
        if self.end() is not None:
            return None
        shown, _, _ = self.reading()
        return shown

    # Input.

    def place(self, name):
        """Where a user clicks the control, on the screen: an option on its
        circle, the button in its middle."""
        node = self.nodes.get(name)
        if node is None:
            raise Failure(f"no {name} is shown to click")
        pyatspi = _pyatspi()
        box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if box.width <= 0 or box.height <= 0:
            raise Failure(f"{name} has no place on the screen: {box}")
        x = box.x + (min(8, box.width // 2) if name.startswith("Option") else box.width // 2)
        return (x, box.y + box.height // 2)

    def drive(self, *steps):
        before = self.state()
        try:
            log = self.run.drive(*steps)
        except subprocess.CalledProcessError as error:
            raise Failure(f"x11_drive {' '.join(map(str, steps))}: {error.stderr}") from None
        at = None
        for line in log:
            if line[1:2] == ["move"]:
                at = (int(line[2]), int(line[3]))
            elif line[1:2] == ["press"]:
                self.last_press = (float(line[0]), at)
        self.settle(before)

    def later_than_the_last_press(self, place):
        """Waits until a press at `place` is the user's next click, not part
        of the last one."""
        if self.last_press is None or self.last_press[1] is None:
            return
        ms, (x, y) = self.last_press
        if abs(x - place[0]) > NEAR_PIXELS or abs(y - place[1]) > NEAR_PIXELS:
            return
        wait = ms / 1000 + LATER_SECONDS - time.clock_gettime(time.CLOCK_MONOTONIC)
        if wait > 0:
            time.sleep(wait)

    def click(self, name):
        place = self.place(name)
        self.later_than_the_last_press(place)
        self.drive("move", *place, "click")

    def clicks(self, name, count, apart_ms):
        place = self.place(name)
        self.later_than_the_last_press(place)
        steps = ["move", *place]
        for index in range(count):
            steps += (["sleep", apart_ms] if index else []) + ["click"]
        self.drive(*steps)

    def keysym(self, name):
        if name not in KEYSYMS:
            raise Unsupported(f"the key {name}")
        return KEYSYMS[name]

    def key(self, name):
        self.drive("key", self.keysym(name))

    def turn_then_key(self, name):
        place = self.place("Command1")
        self.later_than_the_last_press(place)
        holder = subprocess.Popen([self.hold_presses, str(HELD_PRESS_MS)],
                                  stdout=subprocess.PIPE, text=True)
        try:
            if holder.stdout.readline().strip() != "ready":
                raise Failure(f"x11_hold_presses did not start (status {holder.wait()})")
            self.drive("move", *place, "click", "sleep", 1, "key", self.keysym(name))
        finally:
            holder.kill()
            holder.wait()

    def turn_then_click(self, name):
        offers(self, "turn_then_click")

    def close(self):
        if self.end() is not None:
            return self.ended
        mapped = self.run.mapped()
        if not mapped:
            raise Failure("no quiz window is mapped to close")
        reports = self.reports()
        closing = subprocess.run(["wmctrl", "-i", "-c", mapped[-1]], capture_output=True,
                                 text=True)
        if closing.returncode != 0:
            raise Failure(f"wmctrl -c {mapped[-1]}: {closing.stderr.strip()}")
        try:
            status = self.program().wait(PATIENCE_SECONDS)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end when its window was closed") from None
        self.ended = {"status": status, "reports": reports}
        return self.ended

    def reports(self):
        """The texts of any message box the program shows."""
        pyatspi = _pyatspi()
        app = self.app()
        texts = []
        for index in range(app.childCount if app is not None else 0):
            window = app.getChildAtIndex(index)
            if window is not None and window.getRole() in (pyatspi.ROLE_DIALOG,
                                                            pyatspi.ROLE_ALERT):
                texts.append(window.name)
        return texts
