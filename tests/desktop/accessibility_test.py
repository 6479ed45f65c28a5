#!/usr/bin/python3
"""Drives the running quiz through the accessibility tree alone, as a screen
reader user would, through all its pages (quiztest.accessibility). Usage:
accessibility_test.py NAME where NAME is the application's name on the
accessibility bus."""

import sys

from quiztest.accessibility import Failure, main

if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        sys.exit(1)
