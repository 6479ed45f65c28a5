#!/usr/bin/python3
"""Waits until the running quiz shows page 0 on the accessibility bus: the
introduction's text and the button "开始使用", nothing else. Exits 1 when it
does not within the wait."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
import accessibility_test as tree  # noqa: E402

title, expected, _ = tree.pages()[0]
try:
    tree.wait_for_page(title, expected)
except tree.Failure as failure:
    sys.exit(f"page 0 not shown: {failure}")
