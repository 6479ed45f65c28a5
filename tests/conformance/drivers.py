"""One small driver interface for every back end under Form1, so that one
table of cases (cases.py) runs against each of them:

    start(overflow=False)  the program, from page 0 (or where the next press
                           overflows PageIndex)
    show()                 what the window shows now: {"title", "label",
                           "options": [3 x {"caption","visible","selected"}],
                           "button", "focus", "windows"}
    click(name)            a pointer click on a control, by its design name
    clicks(name, n, ms)    n clicks at one place, ms apart
    key(name)              Tab BackTab Up Down Left Right Space Return
    turn_then_key(name)    a click on Command1, and the key at once, at the
                           window that was just left
    turn_then_click(name)  a click on Command1, then one on the window left
    close()                the close box; returns {"status", "reports"}
    end()                  what the run ended with, once it has

A driver raises Unsupported for an input its back end does not have (a
terminal has no Tab); the case is then skipped for it, and says so. An input
a driver never has is in its LACKS, so that a case asks offers() first and
skips before any set-up.

A timed case (conformance.py sets the driver's `timed`) runs its program
apart from other tests' timed parts: each driver of a back end with timed
cases calls program_starts() between its set-up and the program's start
(quiztest.alone)."""

import json
import os
import pty
import select
import signal
import subprocess
import termios
import time

from quiztest import alone

# Ends only waits that would never end; no outcome depends on it.
PATIENCE_SECONDS = 60


class Unsupported(Exception):
    pass


class Failure(Exception):
    pass


def offers(driver, operation):
    """Raises Unsupported, before any set-up, when the driver never has the
    input `operation` (a method's name)."""
    lacking = getattr(driver, "LACKS", {}).get(operation)
    if lacking:
        raise Unsupported(lacking)


def program_starts(driver):
    """Where the driver's set-up ends: a timed case waits here for its turn
    alone; conformance.py lets go once the case is over."""
    if getattr(driver, "timed", False):
        alone.hold()


class HostDriver:
    """A conformance host program (host.h): commands on its standard input,
    one answer line each on its standard output."""

    def __init__(self, command, env=None):
        self.command = command
        self.env = env
        self.process = None
        self.ended = None

    def start(self, overflow=False):
        argv = list(self.command) + (["overflow"] if overflow else [])
        program_starts(self)
        self.process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True, encoding="utf-8",
                                        env=self.env)

    def ask(self, line):
        if self.ended is not None:
            return None
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline()
        if not answer:
            raise Failure(f"the host ended without an answer to {line!r}: "
                          f"{self.process.stderr.read()[-2000:]}")
        answer = answer.rstrip("\n")
        if answer == "unsupported":
            raise Unsupported(f"the input {line!r}")
        if answer.startswith("ended "):
            self.ended = json.loads(answer[len("ended "):])
            return None
        return answer

    def show(self):
        answer = self.ask("show")
        return None if answer is None else json.loads(answer)

    def click(self, name):
        self.ask(f"click {name}")

    def clicks(self, name, count, apart_ms):
        self.ask(f"clicks {name} {count} {apart_ms}")

    def key(self, name):
        self.ask(f"key {name}")

    def turn_then_key(self, name):
        self.ask(f"turn-then-key {name}")

    def turn_then_click(self, name):
        self.ask(f"turn-then-click {name}")

    def close(self):
        self.ask("close")
        return self.end()

    def end(self):
        if self.ended is None:
            self.ask("show")  # after the end every command is answered with it
        return self.ended

    def stop(self):
        if self.process is None:
            return
        try:
            self.process.stdin.close()
        except OSError:
            pass
        try:
            self.process.wait(timeout=PATIENCE_SECONDS)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class TermDriver:
    """quiz-text at a terminal (a pseudo-terminal, without echo), as a person
    sees it: each window's title line, its lines, then the prompt. A click on
    an option types its number, one on the button an empty line, the close box
    is "q"."""

    PROMPT = "> "
    TITLE = "==== "
    LACKS = {"turn_then_click": "a window left on screen"}

    def __init__(self, program):
        self.program = program
        self.process = None
        self.ended = None
        self.window = None

    def start(self, overflow=False):
        if overflow:
            raise Unsupported("a start where the next press overflows")
        master, slave = pty.openpty()
        attributes = termios.tcgetattr(slave)
        attributes[3] &= ~termios.ECHO
        termios.tcsetattr(slave, termios.TCSANOW, attributes)
        env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        self.process = subprocess.Popen([self.program], stdin=slave, stdout=slave, stderr=slave,
                                        close_fds=True, env=env, start_new_session=True)
        os.close(slave)
        self.master = master
        self.closed = False  # the program has closed the terminal
        self.read_to_prompt()

    def read_to_prompt(self, prompts=1):
        """Reads until the prompt has asked for `prompts` more lines (one for
        each line typed), or the program ends; updates the window as the
        lines show it."""
        deadline = time.monotonic() + PATIENCE_SECONDS
        raw = b""
        while True:
            text = raw.decode("utf-8", errors="replace")
            if text.endswith(self.PROMPT) and text.count("\n" + self.PROMPT) >= prompts:
                break
            if time.monotonic() > deadline:
                raise Failure(f"quiz-text never asked for a line; it showed {text[-500:]!r}")
            ready, _, _ = select.select([self.master], [], [], 0.1)
            if not ready:
                if self.process.poll() is not None:
                    break
                continue
            try:
                chunk = os.read(self.master, 65536)
            except OSError:  # the program has ended and closed the terminal
                chunk = b""
            if not chunk:
                self.closed = True
                break
            raw += chunk
        for line in raw.decode("utf-8").replace("\r\n", "\n").split("\n"):
            self.take(line)

    def take(self, line):
        if line.startswith(self.TITLE) and line.endswith(" ===="):
            self.window = {"title": line[len(self.TITLE):-len(" ====")], "label": None,
                           "options": [], "button": None}
            self.options_done = False
        elif self.window is None or not line or line.startswith(self.PROMPT):
            return
        elif self.window["label"] is None:
            self.window["label"] = line
        elif line[:4] in ("( ) ", "(*) "):
            if self.options_done:  # the options shown again after a choice
                self.window["options"] = []
                self.options_done = False
            self.window["options"].append((line[4:], line[1] == "*"))
        else:
            self.options_done = True
            if line.startswith("[") and line.endswith("]"):
                self.window["button"] = line[1:-1]
            # Anything else is a hint of the keys that work.

    def type(self, text):
        if self.ended is not None:
            return
        os.write(self.master, text.encode("utf-8"))
        self.read_to_prompt(prompts=text.count("\n"))
        if self.closed or self.process.poll() is not None:
            self.finish()

    def finish(self):
        status = self.process.wait(timeout=PATIENCE_SECONDS)
        self.ended = {"status": status, "reports": []}
        self.window = None

    def show(self):
        if self.ended is not None or self.window is None:
            return None
        window = self.window
        options = [{"caption": caption, "visible": True, "selected": selected}
                   for caption, selected in window["options"]]
        options += [{"caption": "", "visible": False, "selected": False}] * (3 - len(options))
        button = window["button"]
        return {"title": window["title"],
                "label": {"caption": window["label"], "visible": True, "selected": False},
                "options": options,
                "button": {"caption": button or "", "visible": button is not None,
                           "selected": False},
                "focus": None, "windows": 1}

    def click(self, name):
        if name.startswith("Option"):
            self.type(name[len("Option"):] + "\n")
        elif name == "Command1":
            self.type("\n")
        else:
            raise Unsupported(f"a click on {name}")

    def clicks(self, name, count, apart_ms):
        raise Unsupported("clicks at one place")

    def key(self, name):
        raise Unsupported(f"the key {name}")

    def turn_then_key(self, name):
        if name != "Return":
            raise Unsupported(f"the key {name}")
        self.type("\n\n")  # two lines at once: the second reaches the new window

    def turn_then_click(self, name):
        offers(self, "turn_then_click")

    def close(self):
        self.type("q\n")
        return self.end()

    def end(self):
        if self.ended is None and self.process.poll() is not None:
            self.finish()
        return self.ended

    def stop(self):
        if self.process is None:
            return
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            self.process.wait()
        os.close(self.master)
