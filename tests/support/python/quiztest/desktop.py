"""A program's windows titled "Form1" on a desktop (tests/support/session --wm: openbox
and the xterm "Beside"), as the X server showed them (x11_watch), with a
user played through XTEST (x11_drive): one run of a quiz program, and the
faults the server's events show. Shared by the desktop tests and benchmarks
of the Qt and the Windows program."""

import os
import subprocess
import time

from quiztest.fixture import client_size

TITLE = "Form1"
# Ends only waits that would never end; no outcome depends on it.
PATIENCE_SECONDS = 60
# The same for the desktop table's rows, where a page that takes seconds
# has failed its turn already.
TABLE_PATIENCE_SECONDS = 20


class Failure(Exception):
    pass


def keys_beside():
    """The keys the xterm beside has received so far."""
    return os.path.getsize(os.environ["DESKTOP_KEYS_FILE"])


class Run:
    """One run of a quiz program, from its start to its end.

    The keywords suit programs other than the quiz: with `first_page` False
    the run starts without waiting for a window (one may never come); with
    `from_ready` the record starts at the watcher's "ready", after the
    windows already up (the window manager's); with `ends_waits` the
    program's end before what a wait is for fails it (wait_for's
    `after_end` waits past the end all the same); with `own_frame`, where
    no window manager frames a window, the program draws its frame inside
    it (Wine), and points in a page's client area move by that frame."""

    from_ready = False
    ends_waits = False

    def __init__(self, watch, drive, scratch, name, command, env=None, first_page=True,
                 from_ready=False, ends_waits=False, own_frame=False):
        self.drive_tool = drive
        self.name = name
        self.log_path = os.path.join(scratch, f"{name}.watch")
        self.from_ready, self.ends_waits, self.own_frame = from_ready, ends_waits, own_frame
        self.program = None
        self.window = None
        self.typed = 0  # key presses sent
        self.presses = []  # inputs that may turn a page: button presses, a run of keys' last
        self.misdirected = []  # clicks on the page shown that another window was to get
        # None: no program beside on this desktop.
        self.keys_beside_before = keys_beside() if "DESKTOP_KEYS_FILE" in os.environ else None
        self.watch = subprocess.Popen([watch], stdout=open(self.log_path, "w"))
        self.wait_for(lambda: self.events("ready"), "the watcher")
        self.program = subprocess.Popen(command, env=env)
        if first_page:
            self.wait_pages(1)
            self.window = self.pages()[0]

    def wait_for(self, probe, what, after_end=False):
        deadline = time.monotonic() + PATIENCE_SECONDS
        while time.monotonic() < deadline:
            result = probe()
            if result:
                return result
            if self.ends_waits and not after_end and self.program is not None \
                    and self.program.poll() is not None:
                result = probe()  # what came just before the end
                if result:
                    return result
                self.fail(f"the program ended (status {self.program.returncode}) before {what}")
            time.sleep(0.01)
        seen = "\n  ".join(" ".join(line) for line in self.events()[-20:])
        raise Failure(f"{self.name}: gave up waiting for {what}; the server showed:\n  {seen}")

    def fail(self, what):
        raise Failure(f"{self.name}: {what}; the server showed:\n  {self.shown()}")

    def events(self, kind=None):
        # Names are the windows' own bytes: never a reason to stop reading.
        # The watcher may be half-way through writing its last line: only
        # whole lines count, the rest is read on the next call.
        with open(self.log_path, encoding="utf-8", errors="replace") as log:
            lines = [line[:-1].split(" ", 3) for line in log if line.endswith("\n")]
        lines = [line for line in lines if len(line) >= 2]
        if self.from_ready:
            lines = lines[next((i for i, line in enumerate(lines) if line[1] == "ready"),
                               len(lines)):]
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
        done = subprocess.run([self.drive_tool, *map(str, steps)],
                              capture_output=True, text=True)
        if done.returncode != 0:
            # A page gone before the input meant for it, among others.
            raise Failure(f"{self.name}: x11_drive {' '.join(map(str, steps))}: "
                          f"{done.stderr.strip()}; the server showed:\n  {self.shown()}")
        log = done.stdout.splitlines()
        log = [line.split() for line in log]
        self.typed += sum(len(line[2].split("+")) for line in log if line[1:2] == ["key"])
        pressed = [float(line[0]) for line in log if line[1:2] == ["press"]]
        keys = [float(line[0]) for line in log if line[1:2] == ["key"]]
        # Every click of a multiple click may turn a page; keys typed after a
        # press do not (they test where keys land), the last of keys alone may.
        if pressed:
            self.presses += pressed
        elif keys:
            self.presses.append(keys[-1])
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
        however briefly, and no page after it. With no window manager (with-
        desktop --wm none) nobody names an active window: drawn, then (the
        focus each turn owes is the desktop table's to judge)."""
        given = "frame" if os.environ.get("DESKTOP_WM") == "none" else "active"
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
                elif line[1] == given and len(pages) > page and line[2] == pages[page]:
                    if line[2] in mapped:
                        return True
            return False
        self.wait_for(shown, f"the window of page {page} mapped and active")
        if len(self.pages()) != page + 1:
            raise Failure(f"{self.name}: page {page} is the quiz's window number "
                          f"{len(self.pages())}")
        self.window = self.pages()[page]
        return self.window

    def point_in(self, point):
        """A point of the page's client area in its X window: the same,
        unless the program draws its frame there (`own_frame`, no window
        manager), a fixed border round the client area and the caption
        above it."""
        if not self.own_frame or os.environ.get("DESKTOP_WM") != "none":
            return point
        info = subprocess.run(["xwininfo", "-id", self.window],
                              capture_output=True, text=True).stdout
        size = dict(line.strip().split(": ", 1) for line in info.splitlines()
                    if line.strip().startswith(("Width:", "Height:")))
        if len(size) != 2:
            self.fail(f"xwininfo gave no size of {self.window}: {info.strip()}")
        width, height = client_size()
        border = (int(size["Width"]) - width) // 2
        return (point[0] + border, point[1] + int(size["Height"]) - height - border)

    def click(self, point, *after):
        log = self.drive("at", self.window, *self.point_in(point), "click", *after)
        # The first press is made on the page shown: another window there
        # (an old page still above it) would take it.
        under = next((line[2] for line in log if line[1:2] == ["under"]), self.window)
        if under != self.window:
            self.misdirected.append(f"{log[0][0]} on {self.window} went to {under}")
        return log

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
        # The server takes a gone client's windows down after its process
        # has ended, and a loaded machine can hold that report back.
        deadline = time.monotonic() + 2
        while self.mapped() and time.monotonic() < deadline:
            time.sleep(0.01)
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
        leaked = 0 if self.keys_beside_before is None else keys_beside() - self.keys_beside_before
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


# The goals of every page turn on any desktop: the time two quiz windows are
# mapped at once, at most and as a median, and the longest the new page may
# take to hold the keyboard focus after the press that turned to it. They are
# times, so the benchmark's desktop table judges them over its runs
# (goal_faults); on a shared machine a test's verdict holds none of them.
TWO_WINDOWS_MAX_MS = 50
TWO_WINDOWS_MEDIAN_MS = 10
FOCUS_WITHIN_MS = 100
# What a test holds every turn to however loaded the machine: the old page
# goes and the new one takes the focus, if not within the goals then within
# this. A turn past it is stuck (left to a window manager's or a program's
# timer), not slow.
STUCK_MS = 1000
# How soon after a page gives up its name the next page must be mapped for
# that to be the old page stepping aside, covered and on its way out: quiz.exe
# does it on KDE's desktop, where KWin would number the new page's caption,
# just before the new page is mapped; how soon KWin maps it is the machine's
# load (3-12 ms on a quiet one, 150 ms beside the other tests).
STEP_ASIDE_MS = STUCK_MS


class Turn:
    """One page turn as the server showed it: the press (the input sent last
    before the new page was mapped), the new page, how long two quiz windows
    were mapped at once from that press on, and when the new page got the
    keyboard focus (None: not before the next turn)."""

    def __init__(self, press, window):
        self.press, self.window = press, window
        self.two_windows = 0.0
        self.focus = None
        # Gained by press + `within` (or the next turn) and kept until then.
        self.focus_held = False

    def __repr__(self):
        focus = "never" if self.focus is None else f"{self.focus - self.press:.1f} ms"
        return f"turn to {self.window}: two windows {self.two_windows:.1f} ms, focus {focus}"


def turns(events, presses, within=FOCUS_WITHIN_MS):
    """The turns of a run, from the watcher's lines and the times of the
    inputs sent (Run.presses); a turn's focus is held when the new page has
    it `within` ms of the press."""
    presses = sorted(presses)
    maps = [(float(line[0]), line[2]) for line in events
            if line[1] == "map" and line[3:] == [TITLE]]
    result = []
    for ms, window in maps[1:]:
        before = [press for press in presses if press < ms]
        if before:
            result.append(Turn(before[-1], window))
    mapped, both_since = set(), None
    focus, focus_at = None, []
    for line in events:
        ms, kind = float(line[0]), line[1]
        if kind in ("map", "unmap") and line[3:] == [TITLE]:
            was = len(mapped)
            (mapped.add if kind == "map" else mapped.discard)(line[2])
            if was < 2 <= len(mapped):
                both_since = ms
            elif len(mapped) < 2 <= was and both_since is not None:
                owner = [turn for turn in result if turn.press <= both_since]
                if owner:
                    owner[-1].two_windows += ms - both_since
                both_since = None
        elif kind == "focus":
            focus = line[2]
            focus_at.append((ms, focus))
    unmapped = {}
    for line in events:
        if line[1] == "unmap" and line[3:] == [TITLE]:
            unmapped.setdefault(line[2], float(line[0]))
    map_time = dict((window, ms) for ms, window in maps)
    for index, turn in enumerate(result):
        # The page's time: until the next page is up, or until it goes (the
        # close).
        until = min(map_time[result[index + 1].window] if index + 1 < len(result) else float("inf"),
                    unmapped.get(turn.window, float("inf")))
        gained = [ms for ms, window in focus_at
                  if window == turn.window and turn.press <= ms < until]
        turn.focus = gained[0] if gained else None
        deadline = turn.press + within
        if until <= deadline and turn.focus is None:
            turn.focus_held = True  # the next page came first: nothing to hold
            continue
        # Gained in time, and kept until then (or until the page's time ends).
        lost = [window for ms, window in focus_at
                if turn.focus is not None and turn.focus < ms <= min(deadline, until)
                and window != turn.window]
        turn.focus_held = turn.focus is not None and turn.focus <= deadline and not lost
    return result


def median(values):
    ordered = sorted(values)
    if not ordered:
        return 0.0
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


def steps_aside(events, at):
    """Whether the name events[at], an empty one, is its page stepping aside
    for the next: another page is mapped within STEP_ASIDE_MS after it, and
    the page takes no name again."""
    window, since = events[at][2], float(events[at][0])
    later = events[at + 1:]
    followed = any(line[1] == "map" and line[3:] == [TITLE] and line[2] != window
                   and float(line[0]) - since <= STEP_ASIDE_MS for line in later)
    renamed = any(line[1] == "name" and line[2] == window and line[3].partition(" ")[2]
                  for line in later)
    return followed and not renamed


def names(events):
    """Per quiz window, every name it showed: {window: [(property, text)]},
    leaving out the empty name of a page that steps aside (steps_aside)."""
    pages = {line[2] for line in events if line[1] == "map" and line[3:] == [TITLE]}
    shown = {}
    for at, line in enumerate(events):
        if line[1] == "name" and line[2] in pages:
            prop, _, text = line[3].partition(" ")
            if text or not steps_aside(events, at):
                shown.setdefault(line[2], []).append((prop, text))
    return shown


def most_windows(events):
    """The most quiz windows mapped at one moment."""
    mapped, most = set(), 0
    for line in events:
        if line[1] in ("map", "unmap") and line[3:] == [TITLE]:
            (mapped.add if line[1] == "map" else mapped.discard)(line[2])
            most = max(most, len(mapped))
    return most


def table_faults(events, presses, wm_present=True):
    """What a run did wrong against what every desktop must show in every
    turn, whatever the machine's load: two quiz windows at once for more than
    STUCK_MS, the new page without the keyboard focus STUCK_MS after the
    press, more than two mapped at once where no window manager decides (not
    `wm_present`), and any page named other than TITLE in WM_NAME,
    _NET_WM_NAME or the window manager's _NET_WM_VISIBLE_NAME. How soon
    within that is goal_faults' to judge."""
    faults = []
    done = turns(events, presses, STUCK_MS)
    stuck = [turn for turn in done if turn.two_windows > STUCK_MS]
    if stuck:
        faults.append(f"two quiz windows at once for more than {STUCK_MS} ms: "
                      + ", ".join(map(repr, stuck)))
    most = most_windows(events)
    if not wm_present and most > 2:
        faults.append(f"{most} quiz windows mapped at once with no window manager")
    late = [turn for turn in done if not turn.focus_held]
    if late:
        faults.append(f"the new page did not hold the focus {STUCK_MS} ms after the "
                      "press: " + ", ".join(map(repr, late)))
    pages = [line[2] for line in events if line[1] == "map" and line[3:] == [TITLE]]
    shown = names(events)
    for window in pages:
        wrong = [f"{prop} {text!r}" for prop, text in shown.get(window, [])
                 if text != TITLE and not (prop == "_NET_WM_VISIBLE_NAME" and text == "-")]
        given = {prop for prop, _ in shown.get(window, [])}
        missing = [prop for prop in ("WM_NAME", "_NET_WM_NAME") if prop not in given]
        if wrong or missing:
            faults.append(f"{window} named " + ", ".join(wrong + [f"no {p}" for p in missing]))
    return faults


def goal_faults(figures):
    """Which goals the figures of a row's runs (table_figures, as recorded)
    miss, over all their turns: the longest and the median time two quiz
    windows were mapped at once, and the longest time to the new page's
    focus (never: a page that did not get it)."""
    two = [t for row in figures for t in row.get("two_windows", [])]
    focus = [f for row in figures for f in row.get("focus_ms", [])]
    missed = []
    if two and max(two) > TWO_WINDOWS_MAX_MS:
        missed.append(f"two windows {max(two):.1f} ms > {TWO_WINDOWS_MAX_MS}")
    if two and median(two) > TWO_WINDOWS_MEDIAN_MS:
        missed.append(f"median two windows {median(two):.1f} ms > {TWO_WINDOWS_MEDIAN_MS}")
    if None in focus:
        missed.append("a page never focused")
    elif focus and max(focus) > FOCUS_WITHIN_MS:
        missed.append(f"focus {max(focus):.1f} ms > {FOCUS_WITHIN_MS}")
    return missed


def table_figures(events, presses):
    """The figures of a run for the desktop table: max and median time with
    two quiz windows, the longest time to the new page's focus (None where a
    page never got it), the most windows at once and whether every name
    was TITLE."""
    done = turns(events, presses)
    # A turn the next page overtook before its focus was due counts no time.
    focus = [turn.focus - turn.press if turn.focus is not None else None for turn in done
             if turn.focus is not None or not turn.focus_held]
    titles_ok = not any("named" in fault for fault in table_faults(events, presses))
    return {
        "turns": len(done),
        "two_max": max((turn.two_windows for turn in done), default=0.0),
        "two_median": median([turn.two_windows for turn in done]),
        "focus_max": None if None in focus else max(focus, default=0.0),
        "two_windows": [turn.two_windows for turn in done],
        "focus_ms": focus,
        "most_windows": most_windows(events),
        "titles_ok": titles_ok,
    }
