#!/usr/bin/python3
"""Every command that README.md and the pages of docs/ give in their ```sh
blocks must be one that tests/readme/run-commands runs (or names as
deliberately not run): a command a user is told to type and no test runs is a
defect. Usage: check_covered.py DOCUMENT... RUN-COMMANDS"""

import subprocess
import sys

*documents, runner = sys.argv[1:]
covered = set(subprocess.run([runner, "--list"], check=True, capture_output=True,
                             text=True).stdout.splitlines())

commands = []
for document in documents:
    block = None
    for number, line in enumerate(open(document, encoding="utf-8"), 1):
        text = line.strip()
        if block is None:
            if text.startswith("```"):
                block = text[3:].strip()
            continue
        if text.startswith("```"):
            block = None
        elif block == "sh" and text and not text.startswith("#"):
            commands.append((document, number, text))
    if block is not None:
        sys.exit(f"{document}: a code block is not closed")

if not commands:
    sys.exit("no ```sh block found in " + ", ".join(documents))
missing = [(d, n, c) for d, n, c in commands if c not in covered]
for document, number, command in missing:
    print(f"{document}:{number}: not run by the test command: {command}", file=sys.stderr)
sys.exit(1 if missing else 0)
