"""The part of a test that times input after a press (keys or clicks some ms
after it), kept apart from every other test's such part.

CTest's RUN_SERIAL keeps these tests alone in a developer's run, and then
nothing here does anything. With QUIZ_TIMED_LOCK=FILE (scripts/test runs
two such tests at once on a machine with the cores for it), the timed part
holds FILE's lock: one test sets up its desktop or browser, or tears it
down, beside another's timed part, but no two timed parts ever run at once.

    with alone.timed_part():   # from the program's start to its end
        ...

or hold() and release() where the part begins and ends in different places
(a conformance driver's start, the case's end). The lock goes with the
process that holds it, however that ends, and no child inherits it."""

import contextlib
import fcntl
import os

_held = None


def hold():
    """Waits for the lock, if one is named, and keeps it until release()."""
    global _held
    path = os.environ.get("QUIZ_TIMED_LOCK")
    if not path or _held is not None:
        return
    lock = open(path, "a")  # close-on-exec, as Python opens every file
    fcntl.flock(lock, fcntl.LOCK_EX)
    _held = lock


def release():
    global _held
    if _held is not None:
        _held.close()
        _held = None


@contextlib.contextmanager
def timed_part():
    hold()
    try:
        yield
    finally:
        release()
