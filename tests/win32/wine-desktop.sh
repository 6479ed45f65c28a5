#!/usr/bin/env bash
# wine-desktop.sh X11_WATCH X11_DRIVE [--wm NAME] [OPTION VALUE...] -- PROGRAM.exe [ARG...]
# Runs desktop_turns.py with its OPTIONs on a desktop (on_desktop in
# wine-prefix.sh; --wm: its window manager), with PROGRAM under Wine as the
# program it drives. Absolute Unix paths after PROGRAM are handed over as
# Windows paths. Exits 77 (skipped) when Wine, Xvfb, openbox, xterm or the X
# tools (built where the X11, XTEST and DAMAGE headers are) cannot be had.
set -uo pipefail
[[ $# -ge 4 ]] || { echo "usage: wine-desktop.sh X11_WATCH X11_DRIVE [--wm NAME] [OPTION VALUE...] -- PROGRAM.exe [ARG...]" >&2; exit 2; }
watch=$1 drive=$2
shift 2
[[ -x $watch && -x $drive ]] || { echo "SKIPPED: no x11_watch or x11_drive (X11, XTEST and DAMAGE headers)"; exit 77; }
source "$(dirname "$0")/wine-prefix.sh"

desktop=()
[[ $1 == --wm && $# -ge 2 ]] && { desktop=(--wm "$2"); shift 2; }
options=()
while [[ $# -gt 0 && $1 != -- ]]; do options+=("$1"); shift; done
shift
windows_args "$(realpath "$1")"
program=${windows_args[0]}
shift
windows_args "$@"

on_desktop "${desktop[@]}" /usr/bin/python3 "$(dirname "$0")/desktop_turns.py" "$watch" "$drive" "${options[@]}" \
    -- wine "$program" "${windows_args[@]}"
