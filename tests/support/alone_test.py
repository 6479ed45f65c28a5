#!/usr/bin/python3
"""quiztest.alone: while a timed part holds the lock no other process can
take it, a process it starts (a quiz, a desktop) never keeps it after the
part, and without QUIZ_TIMED_LOCK nothing is locked. Usage: alone_test.py"""

import os
import subprocess
import sys
import tempfile

from quiztest import alone

# Another process's try for the lock, without waiting: its status says.
TRY = """
import fcntl, sys
with open(sys.argv[1], "a") as lock:
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        sys.exit(1)
"""


def taken_elsewhere(path):
    return subprocess.run([sys.executable, "-c", TRY, path]).returncode == 1


def main():
    faults = []
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "timed.lock")
        os.environ.pop("QUIZ_TIMED_LOCK", None)
        with alone.timed_part():
            if os.path.exists(path) or taken_elsewhere(path):
                faults.append("without QUIZ_TIMED_LOCK a lock was taken")
        os.environ["QUIZ_TIMED_LOCK"] = path
        with alone.timed_part():
            if not taken_elsewhere(path):
                faults.append("another process took the lock during a timed part")
            # A child started during the part, even one given every open
            # descriptor, outlives it without the lock.
            child = subprocess.Popen(["sleep", "60"], close_fds=False)
        try:
            if taken_elsewhere(path):
                faults.append("the lock outlived its part (a child kept it)")
        finally:
            child.kill()
            child.wait()
        alone.hold()
        alone.hold()  # twice is once: one release lets go
        alone.release()
        if taken_elsewhere(path):
            faults.append("a second hold() kept the lock after release()")
    for fault in faults:
        print(f"FAIL: {fault}")
    if not faults:
        print("ok: timed parts exclude each other, and only while they last")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
