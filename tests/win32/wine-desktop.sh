#!/usr/bin/env bash
# wine-desktop.sh DESKTOP_TURNS OPENBOX_RC [OPTION...] -- PROGRAM.exe [ARG...]
# Runs tests/support/x11's desktop_turns on a desktop: Wine's X11 driver
# managed (Managed=Y), openbox as the window manager on a private Xvfb, and
# PROGRAM under Wine as the program it drives. Absolute Unix paths after
# PROGRAM are handed over as Windows paths. Exits 77 (skipped) when Wine,
# Xvfb, openbox or the watcher cannot be had.
set -uo pipefail
[[ $# -ge 4 ]] || { echo "usage: wine-desktop.sh DESKTOP_TURNS OPENBOX_RC [OPTION...] -- PROGRAM.exe [ARG...]" >&2; exit 2; }
turns=$1 rc=$2
shift 2
command -v openbox >/dev/null || { echo "SKIPPED: openbox is not installed"; exit 77; }
[[ -x $turns ]] || { echo "SKIPPED: no desktop_turns (X11 and XTEST headers, host compiler)"; exit 77; }
source "$(dirname "$0")/wine-prefix.sh"

options=()
while [[ $# -gt 0 && $1 != -- ]]; do options+=("$1"); shift; done
shift
windows_args "$(realpath "$1")"
program=${windows_args[0]}
shift
windows_args "$@"

# A desktop: the window manager decides focus and stacking, so Wine leaves
# them to it.
reg 'HKCU\Software\Wine\X11 Driver' /v Managed /d Y
wineserver -w
openbox --config-file "$rc" >"$work/openbox.log" 2>&1 &
openbox_pid=$!
trap 'kill $openbox_pid 2>/dev/null; cleanup' EXIT

"$turns" "${options[@]}" -- env ${QUIZ_NA:+QUIZ_NA=1} wine "$program" "${windows_args[@]}"
status=$?
kill -0 "$openbox_pid" 2>/dev/null || { cat "$work/openbox.log"; echo "FAIL: openbox ended"; exit 1; }
exit $status
