#!/usr/bin/python3
"""Waits until the running quiz shows page 0 on the accessibility bus: the
introduction's text and the button "开始使用", nothing else. Exits 1 when it
does not within the wait."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
import accessibility_test as tree  # noqa: E402

WANTED = tree.PAGES[0][1]
deadline = time.monotonic() + tree.PATIENCE_SECONDS
seen = None
while time.monotonic() < deadline:
    app = tree.find_app()
    if app is not None:
        seen = [(role, name) for role, name, _ in tree.showing_controls(app)]
        if seen == WANTED:
            sys.exit(0)
    time.sleep(0.2)
print(f"page 0 not shown; last seen: {seen}", file=sys.stderr)
sys.exit(1)
