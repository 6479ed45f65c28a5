#!/usr/bin/env bash
# wine-unload-during-load.sh X11_WATCH X11_DRIVE BUTTON_X,BUTTON_Y HOST.exe
# Runs unload_during_load.py on a desktop of openbox alone (on_desktop in
# wine-prefix.sh), with HOST under Wine as the program it starts;
# WINE_RUN_DESKTOP=none: on the bare X server, Wine's X11 driver unmanaged.
# Exits 77 (skipped) when Wine, Xvfb, openbox or the X tools (built where the
# X11, XTEST and DAMAGE headers are) cannot be had.
set -uo pipefail
[[ $# -eq 4 ]] || { echo "usage: wine-unload-during-load.sh X11_WATCH X11_DRIVE BUTTON_X,BUTTON_Y HOST.exe" >&2; exit 2; }
watch=$1 drive=$2 button=$3
[[ -x $watch && -x $drive ]] || { echo "SKIPPED: no x11_watch or x11_drive (X11, XTEST and DAMAGE headers)"; exit 77; }
source "$(dirname "$0")/wine-prefix.sh"
windows_args "$(realpath "$4")"

check=(/usr/bin/python3 "$(dirname "$0")/unload_during_load.py" "$watch" "$drive" "$button"
    wine "${windows_args[0]}")
if [[ ${WINE_RUN_DESKTOP:-} == none ]]; then
    DESKTOP_WM=none "${check[@]}"
else
    on_desktop --alone "${check[@]}"
fi
