#!/usr/bin/env bash
# wine-desktop.sh DESKTOP_TURNS [OPTION...] -- PROGRAM.exe [ARG...]
# Runs tests/support/x11's desktop_turns with its OPTIONs on a desktop (see
# start_desktop in wine-prefix.sh), with PROGRAM under Wine as the program it
# drives. Absolute Unix paths after PROGRAM are handed over as Windows paths.
# Exits 77 (skipped) when Wine, Xvfb, openbox or desktop_turns (built where
# the X11 and XTEST headers are) cannot be had.
set -uo pipefail
[[ $# -ge 3 ]] || { echo "usage: wine-desktop.sh DESKTOP_TURNS [OPTION...] -- PROGRAM.exe [ARG...]" >&2; exit 2; }
turns=$1
shift
[[ -x $turns ]] || { echo "SKIPPED: no desktop_turns (X11, XTEST and DAMAGE headers)"; exit 77; }
source "$(dirname "$0")/wine-prefix.sh"
start_desktop

options=()
while [[ $# -gt 0 && $1 != -- ]]; do options+=("$1"); shift; done
shift
windows_args "$(realpath "$1")"
program=${windows_args[0]}
shift
windows_args "$@"

"$turns" "${options[@]}" -- wine "$program" "${windows_args[@]}"
status=$?
kill -0 "$openbox_pid" 2>/dev/null || { cat "$work/openbox.log"; echo "FAIL: openbox ended"; exit 1; }
exit $status
