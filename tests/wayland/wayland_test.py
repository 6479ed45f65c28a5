#!/usr/bin/python3
"""The quiz on a Wayland compositor: walks every page through the
accessibility tree (there is no input to inject on a headless compositor, so
options and the button are worked by their AT-SPI actions) with exact texts
and score, and then reads the compositor's protocol log: every page must be a
new fixed-size toplevel window named "Form1", each shown (a buffer committed)
while the one before it is still on screen, and every old one destroyed. Run by
with_atspi_session.sh --wayland, which leaves weston's log in
$SESSION_DIR/weston.log.

Usage: wayland_test.py NAME [--screenshot FILE]: NAME is the application's
name on the accessibility bus; with --screenshot, the compositor's picture of
question 1 with its option chosen is saved to FILE (weston-screenshooter)."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from quiztest import accessibility as accessibility_test  # noqa: E402
from quiztest.accessibility import Failure, wait_for  # noqa: E402
from quiztest.pages import QUESTIONS  # noqa: E402

WESTON_LOG = Path(os.environ.get("SESSION_DIR", ".")) / "weston.log"
APP_ID = "io.github.honglou.Quiz"
PAGE_COUNT = len(QUESTIONS) + 3
PATIENCE_SECONDS = accessibility_test.PATIENCE_SECONDS

REQUEST = re.compile(r"\[proto\] client (\S+) rq (\w+)@(\d+)\.(\w+)\((.*)\)\s*$")
NEW_ID = re.compile(r"new id (?:\w+|\[unknown\])@(\d+)")
OBJECT = re.compile(r"(\w+)@(\d+)")


class Toplevel:
    def __init__(self, created, surface):
        self.created, self.surface = created, surface
        self.title = None
        self.shown = self.destroyed = None
        self.sizes = {}  # the last min and max size asked for

    def __repr__(self):
        return (f"Toplevel(title={self.title!r}, created={self.created}, shown={self.shown},"
                f" destroyed={self.destroyed}, sizes={self.sizes})")


def quiz_toplevels(lines):
    """The toplevels of the client that names itself by the quiz's id, in the
    order made, with the log line of each one's creation, first buffer and
    destruction (a client's object ids are reused, so each is followed from
    its making)."""
    clients = {}
    for number, line in enumerate(lines):
        match = REQUEST.search(line)
        if not match:
            continue
        client, interface, ident, request, arguments = match.groups()
        state = clients.setdefault(client, {"surfaces": {}, "live": {}, "all": [],
                                            "buffers": {}, "app_id": None})
        ident = int(ident)
        if interface == "xdg_wm_base" and request == "get_xdg_surface":
            new = int(NEW_ID.search(arguments).group(1))
            surface = int(OBJECT.findall(arguments)[-1][1])
            state["surfaces"][new] = surface
        elif interface == "xdg_surface" and request == "get_toplevel":
            toplevel = Toplevel(number, state["surfaces"].get(ident))
            state["live"][int(NEW_ID.search(arguments).group(1))] = toplevel
            state["all"].append(toplevel)
        elif interface == "xdg_toplevel" and ident in state["live"]:
            toplevel = state["live"][ident]
            if request == "set_title":
                toplevel.title = arguments.strip('"')
            elif request in ("set_min_size", "set_max_size"):
                toplevel.sizes[request[4:7]] = arguments
            elif request == "set_app_id":
                state["app_id"] = arguments.strip('"')
            elif request == "destroy":
                toplevel.destroyed = number
                del state["live"][ident]
        elif interface == "wl_surface" and request == "attach":
            state["buffers"][ident] = not arguments.startswith("nil")
        elif interface == "wl_surface" and request == "commit":
            if state["buffers"].pop(ident, False):
                for toplevel in state["live"].values():
                    if toplevel.surface == ident and toplevel.shown is None:
                        toplevel.shown = number
    for state in clients.values():
        if state["app_id"] == APP_ID:
            return state["all"]
    return []


def read_log():
    # Only whole lines: the compositor may be half-way through the last one.
    text = WESTON_LOG.read_text(encoding="utf-8", errors="replace")
    return text[:text.rfind("\n") + 1].splitlines()


def check_toplevels():
    def all_shown():
        toplevels = quiz_toplevels(read_log())
        return len(toplevels) == PAGE_COUNT and toplevels[-1].shown is not None

    try:
        wait_for(f"{PAGE_COUNT} toplevels shown", all_shown)
    except Failure as failure:
        raise Failure(f"{failure}; toplevels: {quiz_toplevels(read_log())}") from None
    toplevels = quiz_toplevels(read_log())
    if len(toplevels) != PAGE_COUNT:
        raise Failure(f"{len(toplevels)} toplevels, not one per page: {toplevels}")
    for page, (old, new) in enumerate(zip(toplevels, toplevels[1:]), start=1):
        if old.title != "Form1" or new.title != "Form1":
            raise Failure(f"turn to page {page}: titles {old.title!r}, {new.title!r}")
        if old.shown is None or new.shown is None:
            raise Failure(f"turn to page {page}: a window never shown: {old}, {new}")
        if old.destroyed is None:
            raise Failure(f"turn to page {page}: the old window is never destroyed: {old}")
        if not new.shown < old.destroyed:
            raise Failure(f"turn to page {page}: no quiz window on screen between"
                          f" the old one's destruction and the new one's first frame: {old}, {new}")
    if toplevels[-1].destroyed is not None:
        raise Failure(f"the result page's window is gone: {toplevels[-1]}")
    # A fixed size: the compositor is told the least and the most are one.
    for page, toplevel in enumerate(toplevels):
        sizes = toplevel.sizes
        if sizes.get("min") != sizes.get("max") or sizes.get("min") in (None, "0, 0"):
            raise Failure(f"page {page}: not a fixed-size window: {toplevel}")
    print(f"ok: {len(toplevels)} fixed-size toplevels named 'Form1', one per page, each"
          " shown before the one before it was destroyed")


def settle():
    """Waits until the quiz has committed no new frame for half a second, so
    that a picture shows the last change (for the documentation's picture,
    not for any check)."""
    def frames():
        return sum(1 for line in read_log() if "rq wl_surface@" in line and ".commit()" in line)

    deadline = time.monotonic() + PATIENCE_SECONDS
    last, since = frames(), time.monotonic()
    while time.monotonic() < deadline and time.monotonic() - since < 0.5:
        time.sleep(0.1)
        now = frames()
        if now != last:
            last, since = now, time.monotonic()


def screenshot(target):
    """The compositor's own picture of its output (weston-screenshooter writes
    it into its working directory)."""
    settle()
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(["weston-screenshooter"], cwd=folder, check=True, timeout=PATIENCE_SECONDS)
        pictures = list(Path(folder).glob("*.png"))
        if len(pictures) != 1:
            raise Failure(f"weston-screenshooter wrote {pictures}")
        shutil.move(pictures[0], target)
    print(f"ok: the compositor's picture is in {target}")


def main():
    arguments = sys.argv[2:]
    target = None
    if arguments[:1] == ["--screenshot"] and len(arguments) == 2:
        target = Path(arguments[1]).resolve()
    elif arguments:
        raise Failure(f"unknown arguments {arguments}")

    def on_page(title):
        if target is not None and title == "question 1":
            screenshot(target)

    accessibility_test.walk(on_page)
    check_toplevels()
    print("passed")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (Failure, subprocess.SubprocessError, OSError) as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        sys.exit(1)
