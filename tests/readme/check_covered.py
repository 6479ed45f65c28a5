#!/usr/bin/python3
"""Every command that README.md gives in its ```sh blocks must be one that
tests/readme/run-commands runs (or names as deliberately not run): a command
a user is told to type and no test runs is a defect. Usage:
check_covered.py README.md RUN-COMMANDS"""

import subprocess
import sys

readme, runner = sys.argv[1], sys.argv[2]
covered = set(subprocess.run([runner, "--list"], check=True, capture_output=True,
                             text=True).stdout.splitlines())

commands, block = [], None
for number, line in enumerate(open(readme, encoding="utf-8"), 1):
    text = line.strip()
    if block is None:
        if text.startswith("```"):
            block = text[3:].strip()
        continue
    if text.startswith("```"):
        block = None
    elif block == "sh" and text and not text.startswith("#"):
        commands.append((number, text))

if block is not None:
    sys.exit(f"{readme}: a code block is not closed")
if not commands:
    sys.exit(f"{readme}: no ```sh block found")
missing = [(n, c) for n, c in commands if c not in covered]
for number, command in missing:
    print(f"{readme}:{number}: not run by the test command: {command}", file=sys.stderr)
sys.exit(1 if missing else 0)
