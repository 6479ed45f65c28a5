#!/usr/bin/python3
"""map_settle: maps throw-away top-level windows on the X display in DISPLAY,
as page turns do (each new window mapped while the one before is still up,
given the focus by its own client, that one destroyed after), until the
window manager maps them promptly: a window manager just started may take
far longer over its first windows than it ever does again (mutter: 50-250
ms, later about 12 ms), and what a test then judges is its warming up, not
the desktop users have. The focus is the client's own, as programs set it
when they hand it from page to page or take what the manager offers; and
the last IDLE_TURNS turns come at a user's pace (see settle).

It stops once SETTLED maps in a row took under BOUND ms each (from the map
request to the window's MapNotify, as the server reports it), or after TRIES
windows. Prints every map's time, then the figures, on one line each:

  maps 55.1 119.3 16.2 ... (ms)
  then at a user's pace 14.8 151.2 15.0 16.1 (IDLE_TURNS more, see settle)
  settled after 14 maps in 1.2 s: median 13.1 ms, max 219.0 ms[, last SETTLED max 16.0 ms]

("did not settle" in place of "settled": the desktop stays slow, which the
tests then see for themselves; status 0 still.) Status 1, with a message,
when the display cannot be opened or a window is never mapped.

Usage: map_settle.py [--bound MS] [--settled N] [--tries N] [--pace MS]
(Xlib through ctypes: nothing to build, nothing beyond libX11 to install)."""

import argparse
import ctypes
import ctypes.util
import select
import sys
import time

# The time a window may take before it counts as never mapped: ends only a
# wait that would never end.
PATIENCE_SECONDS = 10
# From X.h.
STRUCTURE_NOTIFY_MASK = 1 << 17
MAP_NOTIFY = 19
REVERT_TO_PARENT, CURRENT_TIME = 2, 0
P_MIN_SIZE, P_MAX_SIZE = 1 << 4, 1 << 5
# The settled desktop's last turns, at a user's pace (see settle).
IDLE_TURNS = 4
IDLE_PACE_SECONDS = 0.3
WIDTH, HEIGHT = 400, 300


class XAnyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("event", ctypes.c_ulong), ("window", ctypes.c_ulong)]


class XEvent(ctypes.Union):
    # Xlib's XEvent: 24 longs, whatever its members.
    _fields_ = [("type", ctypes.c_int), ("xmap", XAnyEvent), ("pad", ctypes.c_long * 24)]


class XSizeHints(ctypes.Structure):
    _fields_ = [("flags", ctypes.c_long), ("x", ctypes.c_int), ("y", ctypes.c_int),
                ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("min_width", ctypes.c_int), ("min_height", ctypes.c_int),
                ("max_width", ctypes.c_int), ("max_height", ctypes.c_int),
                ("width_inc", ctypes.c_int), ("height_inc", ctypes.c_int),
                ("min_aspect", ctypes.c_int * 2), ("max_aspect", ctypes.c_int * 2),
                ("base_width", ctypes.c_int), ("base_height", ctypes.c_int),
                ("win_gravity", ctypes.c_int)]


class Failure(Exception):
    pass


def load_xlib():
    name = ctypes.util.find_library("X11") or "libX11.so.6"
    try:
        xlib = ctypes.CDLL(name)
    except OSError as error:
        raise Failure(f"cannot load libX11: {error}") from error
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XDefaultScreen.argtypes = [ctypes.c_void_p]
    xlib.XWhitePixel.restype = ctypes.c_ulong
    xlib.XWhitePixel.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xlib.XCreateSimpleWindow.restype = ctypes.c_ulong
    xlib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                         ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                         ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    xlib.XStoreName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_char_p]
    xlib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    xlib.XSetWMNormalHints.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                       ctypes.POINTER(XSizeHints)]
    for call in (xlib.XMapWindow, xlib.XDestroyWindow):
        call.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xlib.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_ulong]
    for call in (xlib.XFlush, xlib.XPending, xlib.XConnectionNumber, xlib.XCloseDisplay):
        call.argtypes = [ctypes.c_void_p]
    xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
    return xlib


class Desktop:
    def __init__(self):
        self.xlib = load_xlib()
        self.display = self.xlib.XOpenDisplay(None)
        if not self.display:
            raise Failure("cannot open the display")
        self.root = self.xlib.XDefaultRootWindow(self.display)
        self.white = self.xlib.XWhitePixel(self.display, self.xlib.XDefaultScreen(self.display))

    def create(self):
        """A fixed-size, titled top-level window like a quiz page."""
        xlib, display = self.xlib, self.display
        window = xlib.XCreateSimpleWindow(display, self.root, 100, 100, WIDTH, HEIGHT, 0, 0,
                                          self.white)
        xlib.XStoreName(display, window, b"map_settle")
        xlib.XSelectInput(display, window, STRUCTURE_NOTIFY_MASK)
        hints = XSizeHints(flags=P_MIN_SIZE | P_MAX_SIZE, min_width=WIDTH, max_width=WIDTH,
                           min_height=HEIGHT, max_height=HEIGHT)
        xlib.XSetWMNormalHints(display, window, ctypes.byref(hints))
        return window

    def map(self, window):
        """Maps the window; the ms from the request to its MapNotify."""
        xlib, display = self.xlib, self.display
        asked = time.monotonic()
        xlib.XMapWindow(display, window)
        xlib.XFlush(display)
        event = XEvent()
        deadline = asked + PATIENCE_SECONDS
        while True:
            while xlib.XPending(display):
                xlib.XNextEvent(display, ctypes.byref(event))
                if event.type == MAP_NOTIFY and event.xmap.window == window:
                    return (time.monotonic() - asked) * 1e3
            left = deadline - time.monotonic()
            if left <= 0:
                raise Failure(f"window 0x{window:x} was not mapped in {PATIENCE_SECONDS} s")
            select.select([xlib.XConnectionNumber(display)], [], [], left)

    def focus(self, window):
        """Gives the (mapped) window the keyboard focus, as its client."""
        self.xlib.XSetInputFocus(self.display, window, REVERT_TO_PARENT, CURRENT_TIME)
        self.xlib.XSync(self.display, 0)

    def destroy(self, window):
        self.xlib.XDestroyWindow(self.display, window)
        self.xlib.XSync(self.display, 0)

    def close(self):
        self.xlib.XCloseDisplay(self.display)


def turn(desktop, before):
    """A page turn: a new window mapped and focused by its client, then the
    one `before` (if any) destroyed; the new window and its map's time."""
    window = desktop.create()
    ms = desktop.map(window)
    desktop.focus(window)
    if before is not None:
        desktop.destroy(before)
    return window, ms


def settle(desktop, bound, settled, tries, pace):
    """Maps windows until `settled` in a row took under `bound` ms, at most
    `tries`, then IDLE_TURNS more; every map's time, of each part."""
    times, before = [], None
    for _ in range(tries):
        before, ms = turn(desktop, before)
        times.append(ms)
        if len(times) >= settled and max(times[-settled:]) < bound:
            break
        time.sleep(pace / 1e3)  # a user's pace between turns
    # Then turns at a user's pace, each page focused by its client while
    # the desktop is otherwise idle: mutter, settled as above, still took
    # over 100 ms in one of a program's first turns until it had seen that.
    idle = []
    for _ in range(IDLE_TURNS):
        time.sleep(IDLE_PACE_SECONDS)
        before, ms = turn(desktop, before)
        idle.append(ms)
    if before is not None:
        desktop.destroy(before)
    return times, idle


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bound", type=float, default=30.0)
    parser.add_argument("--settled", type=int, default=20)
    parser.add_argument("--tries", type=int, default=60)
    parser.add_argument("--pace", type=float, default=40.0)
    options = parser.parse_args()
    if options.settled < 1 or options.tries < options.settled or options.bound <= 0 \
            or options.pace < 0:
        parser.error("need 0 < bound, 0 <= pace, 1 <= settled <= tries")
    started = time.monotonic()
    try:
        desktop = Desktop()
        try:
            times, idle = settle(desktop, options.bound, options.settled, options.tries,
                                 options.pace)
        finally:
            desktop.close()
    except Failure as failure:
        print(f"map_settle: {failure}", file=sys.stderr)
        return 1
    ordered = sorted(times)
    last = times[-options.settled:]
    outcome = "settled" if len(last) == options.settled and max(last) < options.bound \
        else "did not settle"
    print("maps " + " ".join(f"{ms:.1f}" for ms in times))
    print("then at a user's pace " + " ".join(f"{ms:.1f}" for ms in idle))
    print(f"{outcome} after {len(times)} maps in {time.monotonic() - started:.1f} s: "
          f"median {ordered[len(ordered) // 2]:.1f} ms, max {ordered[-1]:.1f} ms, "
          f"last {options.settled} max {max(last):.1f} ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
