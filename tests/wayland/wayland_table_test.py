#!/usr/bin/python3
"""The Wayland rows of the desktop table: the Qt quiz on a headless
compositor of its own (tests/support/session --wayland: weston or
sway), walked through every page by the accessibility tree with exact texts
and score, and judged from the compositor's protocol log: every page a new
fixed-size toplevel titled "Form1", shown while the one before it is still
on screen, every old one destroyed, and never more than two toplevels on
screen at once.

Usage: wayland_table_test.py --compositor weston|sway QUIZ
Exits 77 where a tool it needs is not installed or the compositor cannot
start here."""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
SUPPORT = HERE.parent / "support"

# libwayland's server trace (WAYLAND_DEBUG=server): "[ms] iface@id.req(args)"
# for a request, " -> " before an event; one client, the program.
TRACE = re.compile(r"^\[\s*[\d.]+\]\s+(\w+@\d+\.\w+\(.*\))\s*$")


def skip(why):
    print(f"skipped: {why}", file=sys.stderr)
    sys.exit(77)


def outside(compositor, quiz):
    for tool in ("dbus-daemon", "dbus-send"):
        if shutil.which(tool) is None:
            skip(f"{tool} is not installed")
    try:
        import pyatspi  # noqa: F401
    except ImportError:
        skip("python3-pyatspi is not installed")
    if not glob.glob("/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so"):
        skip("Qt's Wayland plugin (qt6-wayland) is not installed")
    runtime = tempfile.mkdtemp(prefix="wayland-table-")
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
    env.pop("DISPLAY", None)
    command = [str(SUPPORT / "session"), "--wayland", compositor, "--buses", "--",
               sys.executable, __file__, "--inside", compositor, quiz]
    status = subprocess.call(command, env=env)
    shutil.rmtree(runtime, ignore_errors=True)
    return status


def protocol_lines(compositor):
    """The compositor's log as weston writes requests ("[proto] client C rq
    ..."), whichever compositor wrote it."""
    text = Path(os.environ["COMPOSITOR_LOG"]).read_text(encoding="utf-8", errors="replace")
    # Only whole lines: the compositor may be half-way through the last one.
    lines = text[:text.rfind("\n") + 1].splitlines()
    if compositor == "weston":
        return lines
    requests = []
    for line in lines:
        match = TRACE.match(line)
        requests.append(f"[proto] client 1 rq {match.group(1)}" if match else "")
    return requests


def most_on_screen(toplevels):
    """The most toplevels shown (a buffer committed) and not yet destroyed at
    one moment of the log."""
    moments = sorted([(t.shown, 1) for t in toplevels if t.shown is not None] +
                     [(t.destroyed, -1) for t in toplevels if t.destroyed is not None])
    count = most = 0
    for _, change in moments:
        count += change
        most = max(most, count)
    return most


def inside(compositor, quiz):
    import wayland_test
    from quiztest import accessibility as accessibility_test
    from quiztest.accessibility import Failure, wait_for
    accessibility_test.APP_NAME = os.path.basename(quiz)
    wayland_test.read_log = lambda: protocol_lines(compositor)

    def bus_up():
        return subprocess.call(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                                "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) == 0
    env = dict(os.environ, QT_QPA_PLATFORM="wayland", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               QT_ACCESSIBILITY="1")
    program = None
    try:
        wait_for("the accessibility bus", bus_up)
        program = subprocess.Popen([quiz], env=env)
        accessibility_test.walk()
        wayland_test.check_toplevels()
        toplevels = wayland_test.quiz_toplevels(wayland_test.read_log())
        most = most_on_screen(toplevels)
        if most > 2:
            raise Failure(f"{most} quiz toplevels on screen at once: {toplevels}")
        print(f"ok: on {compositor}, at most {most} quiz toplevels on screen at once")
    except (Failure, subprocess.SubprocessError, OSError) as failure:
        print(f"FAILED: {compositor}: {failure}", file=sys.stderr)
        return 1
    finally:
        if program is not None:
            program.kill()
            program.wait()
    print("passed")
    return 0


def main():
    args = sys.argv[1:]
    if len(args) == 3 and args[0] == "--inside":
        sys.argv[1:] = [os.path.basename(args[2])]  # the application's name, as its modules read it
        return inside(args[1], args[2])
    if len(args) != 3 or args[0] != "--compositor" or args[1] not in ("weston", "sway"):
        print(__doc__, file=sys.stderr)
        return 2
    return outside(args[1], os.path.realpath(args[2]))


if __name__ == "__main__":
    sys.exit(main())
