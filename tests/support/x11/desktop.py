"""A program's windows titled "Form1" on a desktop (with-desktop: openbox
and the xterm "Beside"), as the X server showed them (x11_watch), with a
user played through XTEST (x11_drive): one run of a quiz program, and the
faults the server's events show. Shared by the desktop tests and benchmarks
of the Qt and the Windows program."""

import os
import subprocess
import time

TITLE = "Form1"
# Ends only waits that would never end; no outcome depends on it.
PATIENCE_SECONDS = 60


class Failure(Exception):
    pass


def keys_beside():
    """The keys the xterm beside has received so far."""
    return os.path.getsize(os.environ["DESKTOP_KEYS_FILE"])


class Run:
    """One run of a quiz program, from its start to its end."""

    def __init__(self, watch, drive, scratch, name, command, env=None):
        self.drive_tool = drive
        self.name = name
        self.log_path = os.path.join(scratch, f"{name}.watch")
        self.program = None
        self.typed = 0  # key presses sent
        self.keys_beside_before = keys_beside()
        self.watch = subprocess.Popen([watch], stdout=open(self.log_path, "w"))
        self.wait_for(lambda: self.events("ready"), "the watcher")
        self.program = subprocess.Popen(command, env=env)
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
        """The quiz's windows, in the order mapped."""
        return [line[2] for line in self.events("map") if line[3:] == [TITLE]]

    def mapped(self):
        shown = []
        for line in self.events():
            if line[1] == "map" and line[3:] == [TITLE]:
                shown.append(line[2])
            elif line[1] == "unmap" and line[2] in shown:
                shown.remove(line[2])
        return shown

    def active(self):
        named = self.events("active")
        return named[-1][2] if named else None

    def drive(self, *steps):
        """x11_drive's steps; its log, one [ms, step...] a line."""
        log = subprocess.run([self.drive_tool, *map(str, steps)], check=True,
                             capture_output=True, text=True).stdout.splitlines()
        log = [line.split() for line in log]
        self.typed += sum(len(line[2].split("+")) for line in log if line[1:2] == ["key"])
        return log

    def next_page(self):
        """Waits for the next page's window, the one mapped last."""
        before = self.pages().index(self.window)
        self.window = self.wait_for(lambda: self.pages()[before + 1:] and self.pages()[-1],
                                    "the next page")
        return self.window

    def wait_pages(self, count):
        self.wait_for(lambda: len(self.pages()) >= count, f"page {count}")

    def wait_page(self, page):
        """Waits for page `page` (from 0) to have been mapped and active,
        however briefly, and no page after it."""
        def shown():
            pages = self.pages()
            if len(pages) > page + 1:
                return True
            mapped = set()
            for line in self.events():
                if line[1] == "map":
                    mapped.add(line[2])
                elif line[1] == "unmap":
                    mapped.discard(line[2])
                elif line[1] == "active" and len(pages) > page and line[2] == pages[page]:
                    if line[2] in mapped:
                        return True
            return False
        self.wait_for(shown, f"the window of page {page} mapped and active")
        if len(self.pages()) != page + 1:
            raise Failure(f"{self.name}: page {page} is the quiz's window number "
                          f"{len(self.pages())}")
        self.window = self.pages()[page]
        return self.window

    def click(self, point, *after):
        return self.drive("at", self.window, *point, "click", *after)

    def keys(self, *names):
        steps = []
        for name in names:
            steps += ["key", name]
        if steps:
            self.drive(*steps)

    def end(self):
        """Ends what a failed case left running."""
        for process in (self.program, self.watch):
            if process is not None and process.poll() is None:
                process.kill()
                process.wait()

    def close(self):
        """The user's close box on the one page left; returns the program's
        status."""
        self.window = self.wait_for(lambda: len(self.mapped()) == 1 and self.mapped()[0],
                                    "one quiz window")
        self.drive("close", self.window)
        return self.finish()

    def finish(self):
        """Waits for the program's end; its status."""
        try:
            status = self.program.wait(PATIENCE_SECONDS)
        except subprocess.TimeoutExpired:
            self.program.kill()
            raise Failure(f"{self.name}: the program did not end")
        self.watch.terminate()
        self.watch.wait()
        return status

    def faults(self, pages, focus=True):
        """What went wrong in the whole run: desktop_faults, the count of
        pages, a window mapped without a fixed size, and any key that did not reach the quiz (each key typed
        there once, none beside)."""
        events = self.events()
        faults = desktop_faults(events, focus)
        shown = len(self.pages())
        if shown != pages:
            faults.append(f"{shown} pages came up, not {pages}")
        fixed = {line[2] for line in events if line[1] == "fixed"}
        resizable = [window for window in self.pages() if window not in fixed]
        if resizable:
            faults.append(f"windows without a fixed size: {', '.join(resizable)}")
        in_quiz = sum(1 for line in events if line[1] == "key" and line[3:] == [TITLE])
        elsewhere = [" ".join(line) for line in events if line[1] == "key" and line[3:] != [TITLE]]
        if in_quiz != self.typed:
            faults.append(f"{in_quiz} of {self.typed} keys typed reached the quiz")
        if elsewhere:
            faults.append(f"keys elsewhere: {', '.join(elsewhere)}")
        leaked = keys_beside() - self.keys_beside_before
        if leaked:
            faults.append(f"{leaked} keys reached the program beside the quiz")
        return faults

    def shown(self):
        """The server's events, for a failure's message (the xterm's left out)."""
        return "\n  ".join(" ".join(line) for line in self.events() if line[3:] != ["Beside"])


def desktop_faults(events, focus=True):
    """What the turns did wrong, from the watcher's lines: moments with no
    quiz window mapped, activation of another program and, with `focus`,
    the keyboard focus anywhere else, from the quiz's first focus or
    activation to the close (its last window's unmap)."""
    faults = []
    mapped = set()
    first_focus = None
    started = None
    gaps = []
    gap_start = None
    for line in events:
        ms, kind = float(line[0]), line[1]
        window, title = (line[2], line[3] if len(line) > 3 else "") if len(line) > 2 else ("", "")
        if kind == "map" and title == TITLE:
            mapped.add(window)
            if gap_start is not None:
                gaps.append(ms - gap_start)
                gap_start = None
        elif kind == "unmap" and title == TITLE:
            mapped.discard(window)
            if not mapped:
                gap_start = ms
        elif kind == "focus" and first_focus is None and title == TITLE:
            first_focus = ms
        if kind in ("focus", "active") and started is None and title == TITLE:
            started = ms
        if kind in ("focus", "active") and started is not None and gap_start is None:
            if kind == "focus" and title != TITLE and focus:
                faults.append(f"the focus went to {window} {title!r} at {ms:.1f}")
            if kind == "active" and window != "0x0" and title != TITLE:
                faults.append(f"{window} {title!r} became active at {ms:.1f}")
    # The last unmap is the close.
    if gap_start is None:
        faults.append("the last quiz window was still mapped at the end")
    if gaps:
        faults.append(f"no quiz window for {', '.join(f'{g:.1f}' for g in gaps)} ms")
    if first_focus is None:
        faults.append("the quiz never had the focus")
    return faults


def turn_times(events, presses):
    """Per turn: press to the new window's first frame, and the time with no
    quiz window mapped that began in the turn."""
    form = [e for e in events if e[3:] == [TITLE]]
    gaps = [0.0] * len(presses)
    mapped, since = set(), None
    for e in form:
        ms = float(e[0])
        if e[1] == "map":
            turn = sum(1 for press in presses if press <= since) - 1 if since is not None else -1
            if turn >= 0:
                gaps[turn] += ms - since
            since = None
            mapped.add(e[2])
        elif e[1] == "unmap":
            mapped.discard(e[2])
            if not mapped:
                since = ms
    maps = [e[2] for e in form if e[1] == "map"]
    frames = {}
    for e in form:
        if e[1] == "frame":
            frames.setdefault(e[2], float(e[0]))
    return [(frames[maps[turn + 1]] - press, gaps[turn]) for turn, press in enumerate(presses)
            if turn + 1 < len(maps) and maps[turn + 1] in frames]


def blank_activations(events):
    """How often the window manager named no active window while the quiz had
    the focus (its bookkeeping between a focus-out and the next focus-in)."""
    return sum(1 for line in events if line[1] == "active" and line[2] == "0x0")
