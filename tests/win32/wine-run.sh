#!/usr/bin/env bash
# wine-run.sh PROGRAM.exe [ARG...]
# Runs a Windows program under Wine in a private prefix on a private X
# display with openbox as its window manager (see wine-prefix.sh), and exits
# with the program's status.
# Arguments that are absolute Unix paths are handed over as Windows paths.
# Exits 77 (skipped) when Wine, Xvfb or openbox cannot be had.
# WINE_RUN_HOLD=COMMAND runs COMMAND (with DISPLAY set) while the program runs.
set -uo pipefail
[[ $# -ge 1 ]] || { echo "usage: wine-run.sh PROGRAM.exe [ARG...]" >&2; exit 2; }
source "$(dirname "$0")/wine-prefix.sh"
windows_args "$(realpath "$1")"
program=${windows_args[0]}
shift
windows_args "$@"

# WINE_RUN_DESKTOP=none: no window manager, Wine's X11 driver unmanaged.
desktop=(on_desktop --alone)
[[ ${WINE_RUN_DESKTOP:-} == none ]] && desktop=()

if [[ -n ${WINE_RUN_HOLD:-} ]]; then
    "${desktop[@]}" bash -c 'wine "$@" & program_pid=$!; bash -c "$WINE_RUN_HOLD"; wait "$program_pid"' \
        hold "$program" "${windows_args[@]}"
else
    "${desktop[@]}" wine "$program" "${windows_args[@]}"
fi
