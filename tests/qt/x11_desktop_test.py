#!/usr/bin/python3
"""The Qt quiz on an X11 desktop: openbox, an xterm beside the quiz, input
through XTEST (x11_drive) and what the server shows recorded from its events
(x11_watch). In every run, from the first page to the user's close: a quiz
window is mapped at every moment, the keyboard focus and the active window
never go to the other program, and no key reaches it. Beyond that each case
checks its own outcome: how many pages came up, and the score the result page
shows (read through the accessibility tree).

Usage: x11_desktop_test.py QUIZ X11_WATCH X11_DRIVE
Exits 77 where a tool it needs is not installed."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.realpath(__file__))
SUPPORT = os.path.join(HERE, "..", "support")
# Ends only waits that would never end; no outcome depends on it.
PATIENCE_SECONDS = 60
KEY = [1, 2, 3, 2, 3, 2, 3, 3, 2, 2]  # the key's option per question, 1 to 3
BUTTON = (124, 304)  # the middle of Command1, in the window
BUTTON_ELSEWHERE = (96, 304)


def option_point(option):
    return (40, 104 + 56 * (option - 1) + 20)


class Failure(Exception):
    pass


def skip(why):
    print(f"skipped: {why}", file=sys.stderr)
    sys.exit(77)


def inside_session():
    """Re-runs this script on its own Xvfb, session bus and desktop."""
    for tool in ("Xvfb", "dbus-run-session", "openbox", "xterm", "xprop"):
        if shutil.which(tool) is None:
            skip(f"{tool} is not installed")
    try:
        import pyatspi  # noqa: F401
    except ImportError:
        skip("python3-pyatspi is not installed")
    env = dict(os.environ, X11_DESKTOP_TEST_INSIDE="1",
               XDG_RUNTIME_DIR=tempfile.mkdtemp(prefix="x11-desktop-"))
    env.pop("QT_QPA_PLATFORM", None)
    command = [os.path.join(SUPPORT, "with-xvfb"), "dbus-run-session", "--",
               os.path.join(SUPPORT, "x11", "with-desktop"), sys.executable, *sys.argv]
    status = subprocess.call(command, env=env)
    shutil.rmtree(env["XDG_RUNTIME_DIR"], ignore_errors=True)
    sys.exit(status)


class Run:
    """One run of the quiz, from its start to the user's close."""

    def __init__(self, tools, name):
        self.tools = tools
        self.name = name
        self.log_path = os.path.join(tools.scratch, f"{name}.watch")
        self.quiz = None
        self.keys_beside_before = tools.leaked_keys()
        tools.runs.append(self)
        self.watch = subprocess.Popen([tools.watch], stdout=open(self.log_path, "w"))
        self.wait_for(lambda: self.events("ready"), "the watcher")
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   QT_ACCESSIBILITY="1")
        self.quiz = subprocess.Popen([tools.quiz], env=env)
        self.wait_pages(1)
        self.window = self.pages()[0]

    def wait_for(self, probe, what):
        deadline = time.monotonic() + PATIENCE_SECONDS
        while time.monotonic() < deadline:
            result = probe()
            if result:
                return result
            time.sleep(0.01)
        seen = "\n  ".join(" ".join(line) for line in self.events()[-20:])
        raise Failure(f"{self.name}: gave up waiting for {what}; the server showed:\n  {seen}")

    def events(self, kind=None):
        with open(self.log_path) as log:
            lines = [line.rstrip("\n").split(" ", 3) for line in log]
        return [line for line in lines if kind is None or line[1] == kind]

    def pages(self):
        return [line[2] for line in self.events("map") if line[3:] == ["Form1"]]

    def drive(self, *steps):
        out = subprocess.run([self.tools.drive, *map(str, steps)], check=True,
                             capture_output=True, text=True).stdout.split()
        return out[-1] if steps[0] in ("find", "other") else None

    def next_page(self):
        """Waits for the next page's window, the one mapped last."""
        before = self.pages().index(self.window)
        self.window = self.wait_for(lambda: self.pages()[before + 1:] and self.pages()[-1],
                                    "the next page")
        return self.window

    def wait_pages(self, count):
        self.wait_for(lambda: len(self.pages()) >= count, f"page {count}")

    def click(self, point, *after):
        self.drive("at", self.window, *point, "click", *after)

    def keys(self, *names):
        steps = []
        for name in names:
            steps += ["key", name]
        self.drive(*steps)

    def end(self):
        """Ends what a failed case left running."""
        for process in (self.quiz, self.watch):
            if process is not None and process.poll() is None:
                process.kill()
                process.wait()

    def mapped(self):
        shown = []
        for line in self.events():
            if line[1] == "map" and line[3:] == ["Form1"]:
                shown.append(line[2])
            elif line[1] == "unmap" and line[2] in shown:
                shown.remove(line[2])
        return shown

    def close(self):
        """The user's close box on the one page left; returns the program's
        status."""
        self.window = self.wait_for(lambda: len(self.mapped()) == 1 and self.mapped()[0],
                                    "one quiz window")
        self.drive("close", self.window)
        try:
            status = self.quiz.wait(PATIENCE_SECONDS)
        except subprocess.TimeoutExpired:
            self.quiz.kill()
            raise Failure(f"{self.name}: the program did not end after the close")
        self.watch.terminate()
        self.watch.wait()
        return status

    def result_text(self):
        import pyatspi
        def probe():
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is None or app.name != "quiz":
                    continue
                for w in range(app.childCount):
                    window = app.getChildAtIndex(w)
                    labels = [window.getChildAtIndex(c) for c in range(window.childCount)]
                    shown = [c for c in labels if c is not None and
                             c.getState().contains(pyatspi.STATE_SHOWING)]
                    if len(shown) == 1 and shown[0].name.startswith("您的得分是"):
                        return shown[0].name
            return None
        return self.wait_for(probe, "the result page in the accessibility tree")


def desktop_faults(events):
    """What the turns did wrong, from the watcher's lines: moments with no
    quiz window mapped, focus or activation of another program."""
    faults = []
    mapped = set()
    first_focus = None
    gaps = []
    gap_start = None
    closed = False
    for line in events:
        ms, kind = float(line[0]), line[1]
        window, title = (line[2], line[3] if len(line) > 3 else "") if len(line) > 2 else ("", "")
        if kind == "map" and title == "Form1":
            mapped.add(window)
            if gap_start is not None:
                gaps.append(ms - gap_start)
                gap_start = None
        elif kind == "unmap" and title == "Form1":
            mapped.discard(window)
            if not mapped:
                gap_start = ms
        elif kind == "focus" and first_focus is None and title == "Form1":
            first_focus = ms
        if kind in ("focus", "active") and first_focus is not None and gap_start is None:
            if kind == "focus" and title != "Form1":
                faults.append(f"the focus went to {window} {title!r} at {ms:.1f}")
            if kind == "active" and window != "0x0" and title != "Form1":
                faults.append(f"{window} {title!r} became active at {ms:.1f}")
    if gap_start is not None:
        closed = True  # the last unmap: the user's close
    if not closed:
        faults.append("the last quiz window was still mapped at the end")
    if gaps:
        faults.append(f"no quiz window for {', '.join(f'{g:.1f}' for g in gaps)} ms")
    if first_focus is None:
        faults.append("the quiz never had the focus")
    return faults


def blank_activations(events):
    """How often the window manager named no active window while the quiz had
    the focus (its bookkeeping between a focus-out and the next focus-in)."""
    return sum(1 for line in events if line[1] == "active" and line[2] == "0x0")


class Tools:
    def __init__(self, argv):
        self.quiz, self.watch, self.drive = argv[1:4]
        self.scratch = tempfile.mkdtemp(prefix="x11-desktop-test-")
        self.keys_file = os.environ["DESKTOP_KEYS_FILE"]
        self.figures = []
        self.runs = []

    def leaked_keys(self):
        return os.path.getsize(self.keys_file)


def walk_to(run, page, answer=True):
    """From page 0 to `page` by keyboard: Space on the button, Down to choose
    (from Option1 with nothing chosen Down chooses B), Tab to the button."""
    for current in range(page):
        if 2 <= current <= 11 and answer:
            run.keys(*["Down"] * ((KEY[current - 2] + 1) % 3 + 1), "Tab", "space")
        elif 2 <= current <= 11:
            run.keys("Tab", "space")
        else:
            run.keys("space")
        run.next_page()


def check(run, tools, pages, score=None):
    if score is not None:
        text = run.result_text()
        if text != f"您的得分是 {score}分":
            raise Failure(f"{run.name}: the result page says {text!r}, not {score}")
    status = run.close()
    leaked = tools.leaked_keys() - run.keys_beside_before
    events = run.events()
    faults = desktop_faults(events)
    shown = len(run.pages())
    if shown != pages:
        faults.append(f"{shown} pages came up, not {pages}")
    if status != 0:
        faults.append(f"the program ended with status {status}")
    if leaked:
        faults.append(f"{leaked} keys reached the program beside the quiz")
    tools.figures.append((run.name, blank_activations(events)))
    if faults:
        seen = "\n  ".join(" ".join(line) for line in events if line[3:] != ["Beside"])
        raise Failure(f"{run.name}: " + "; ".join(faults) + f"; the server showed:\n  {seen}")
    print(f"ok: {run.name}: {pages} pages, no gap, no foreign focus, no key beside",
          flush=True)


def mouse_walk_with_keys(tools):
    """The whole quiz by mouse, answered by the key; after every press the
    user types on at once (x, which the quiz ignores), 1 to 70 ms later."""
    run = Run(tools, "mouse walk, keys typed after every press")
    typed = ["sleep", 1, "key", "x", "sleep", 4, "key", "x", "sleep", 5, "key", "x",
             "sleep", 10, "key", "x", "sleep", 20, "key", "x", "sleep", 30, "key", "x"]
    for page in range(12):
        if 2 <= page <= 11:
            run.click(option_point(KEY[page - 2]))
        # Pages 0 and 1 have only the button: a quick second press at the
        # same point would be a double click.
        run.click(BUTTON_ELSEWHERE if page % 2 else BUTTON, *typed)
        run.next_page()
    check(run, tools, 13, score=100)


def keys_after_press_land(tools, delay):
    """Space typed `delay` ms after the click on page 0's button presses page
    1's button (its first focus): the key reaches the new page. (A key sent
    in the same write as the click can reach Qt before the click's release:
    it then presses page 0's button together with the click.)"""
    run = Run(tools, f"space {delay} ms after the press")
    run.click(BUTTON, *(["sleep", delay] if delay else []), "key", "space")
    run.wait_pages(3)
    check(run, tools, 3)


def double_click(tools, delay, on_hand_in):
    """A double click, `delay` ms between the clicks (0: all four events at
    once), turns one page: on page 0, Space then shows that page 2 follows
    page 1; on "交卷" the result page stays, with the score."""
    where = "交卷" if on_hand_in else "page 0"
    run = Run(tools, f"double click {delay} ms on {where}")
    gap = ["sleep", delay] if delay else []
    if on_hand_in:
        walk_to(run, 11)
        run.keys("Down")  # B, the key's answer to the last question
        run.click(BUTTON, *gap, "click")
        run.wait_pages(13)
        check(run, tools, 13, score=100)
    else:
        run.click(BUTTON, *gap, "click")
        run.next_page()
        run.keys("space")
        run.wait_pages(3)
        check(run, tools, 3)


def keyboard_walk(tools):
    """Enter presses the button where it has the first focus (pages 0 and 1)
    and after Tab; the arrows choose. Some answers wrong: an exact 60."""
    run = Run(tools, "keyboard walk by Enter and arrows")
    allowed = subprocess.run(["xprop", "-id", run.window, "_NET_WM_ALLOWED_ACTIONS"],
                             capture_output=True, text=True, check=True).stdout
    for action in ("_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                   "_NET_WM_ACTION_RESIZE"):
        if action in allowed:
            raise Failure(f"the window manager offers {action}: {allowed.strip()}")
    answers = [1, 3, 3, 2, None, 2, 1, 3, 2, 1]  # 6 of 10 by the key
    for page in range(12):
        if 2 <= page <= 11 and answers[page - 2] is not None:
            run.keys(*["Down"] * ((answers[page - 2] + 1) % 3 + 1))
        run.keys(*(["Tab"] if 2 <= page <= 11 else []), "Return")
        run.next_page()
    check(run, tools, 13, score=60)


def main():
    if os.environ.get("X11_DESKTOP_TEST_INSIDE") != "1":
        if len(sys.argv) != 4:
            print(__doc__, file=sys.stderr)
            return 2
        inside_session()
    tools = Tools(sys.argv)
    cases = [("keyboard", lambda: keyboard_walk(tools)),
             ("mouse", lambda: mouse_walk_with_keys(tools))]
    cases += [(f"keys{d}", lambda d=d: keys_after_press_land(tools, d))
              for d in (1, 5, 10, 20, 40, 70)]
    for on_hand_in in (False, True):
        cases += [(f"double{d}{'handin' if on_hand_in else ''}",
                   lambda d=d, h=on_hand_in: double_click(tools, d, h))
                  for d in (0, 30, 80, 150, 250)]
    # X11_DESKTOP_TEST_ONLY=<part of a case's name> runs only those cases.
    only = os.environ.get("X11_DESKTOP_TEST_ONLY", "")
    failures = []
    for name, case in cases:
        if only not in name:
            continue
        try:
            case()
        except (Failure, subprocess.CalledProcessError) as failure:
            failures.append(str(failure))
            print(f"FAILED: {failure}", file=sys.stderr, flush=True)
        for run in tools.runs:
            run.end()
    blank = sum(count for _, count in tools.figures)
    print(f"runs: {len(tools.figures)}; the window manager named no active window "
          f"(0x0) {blank} times, another program's never")
    shutil.rmtree(tools.scratch, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
