#!/usr/bin/python3
"""Walks the quiz by keyboard alone while the Orca screen reader runs, and
checks from Orca's debug log what it speaks on every page (quiztest.orca).
Run by with_atspi_session.sh --screen-reader, which leaves Orca's log in
$SESSION_DIR/orca.log."""

import subprocess
import sys

from quiztest.orca import Failure, main

if __name__ == "__main__":
    try:
        sys.exit(main())
    except (Failure, subprocess.SubprocessError) as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        sys.exit(1)
