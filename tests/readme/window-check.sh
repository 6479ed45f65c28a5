#!/usr/bin/env bash
# window-check.sh <command>: on a desktop made by run-commands (X server,
# window manager, session bus), <command> must open the window Form1 showing
# page 0, and end with status 0 once the window manager closes the window, as
# a click on its close box would. The command may build first: the wait for
# the window is long, and ends only a run that would never show one.
set -uo pipefail
command=$1
here=$(cd "$(dirname "$0")" && pwd)
# The tests' shared Python modules (quiztest) for first_page.py.
export PYTHONPATH=$here/../support/python${PYTHONPATH:+:$PYTHONPATH} PYTHONDONTWRITEBYTECODE=1
log=$(mktemp)
# Qt bridges to the accessibility bus when a screen reader asks it to.
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 setsid bash -c "$command" >"$log" 2>&1 &
pid=$!
trap 'kill -- -$pid 2>/dev/null; rm -f "$log"' EXIT

window=
for _ in $(seq 3600); do
    kill -0 "$pid" 2>/dev/null || break
    window=$(xdotool search --onlyvisible --name '^Form1$' 2>/dev/null | head -n 1)
    [[ -n $window ]] && break
    sleep 0.5
done
if [[ -z $window ]]; then
    echo "no window Form1 came up: $(tail -n 5 "$log")"
    exit 1
fi
if ! /usr/bin/python3 "$here/first_page.py"; then
    echo "the window does not show page 0"
    exit 1
fi
# The window manager's close: _NET_CLOSE_WINDOW, which openbox turns into
# WM_DELETE_WINDOW for the program.
wmctrl -i -c "$window"
for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "still running 30 s after the window manager closed its window"
    exit 1
fi
wait "$pid"
status=$?
[[ $status -eq 0 ]] || { echo "ended with status $status: $(tail -n 5 "$log")"; exit 1; }
