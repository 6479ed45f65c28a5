#!/usr/bin/python3
"""Waits until the running quiz shows page 0 on the accessibility bus: the
introduction's text and the button "开始使用", nothing else. Exits 1 when it
does not within the wait."""

import sys

from quiztest import accessibility as tree

title, expected, _ = tree.pages()[0]
try:
    tree.wait_for_page(title, expected)
except tree.Failure as failure:
    sys.exit(f"page 0 not shown: {failure}")
