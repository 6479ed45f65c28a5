#!/usr/bin/env bash
# wine-desktop-table.sh X11_WATCH X11_DRIVE WM QUIZ.exe QUIZ_DRIVER.exe [GROUP]: the
# row of the desktop table for quiz.exe on window manager WM (session
# --wm): in one Wine prefix, each walk of desktop_turns.py --table WM on a
# desktop of its own: a mouse walk answering every question (100 points)
# with Shift typed 1 to 70 ms after each press, a keyboard walk (70 points),
# and a walk by double and triple clicks 30 and 250 ms apart by turns (each
# must turn one page). Exits 1 when
# any walk fails, 77 (skipped) when Wine, Xvfb, the window manager or the X
# tools cannot be had. DESKTOP_TABLE_FIGURES=FILE: each walk's figures are
# appended to FILE.
set -uo pipefail
usage="usage: wine-desktop-table.sh X11_WATCH X11_DRIVE WM QUIZ.exe QUIZ_DRIVER.exe [timed|untimed]"
[[ $# -eq 5 || $# -eq 6 ]] || { echo "$usage" >&2; exit 2; }
watch=$1 drive=$2 wm=$3
# timed: only the walk with keys timed after each press (which must run
# alone); untimed: only the others; neither: all.
group=${6:-}
[[ -z $group || $group == timed || $group == untimed ]] || { echo "$usage" >&2; exit 2; }
[[ -x $watch && -x $drive ]] || { echo "SKIPPED: no x11_watch or x11_drive (X11, XTEST and DAMAGE headers)"; exit 77; }
here=$(dirname "$0")
source "$here/wine-prefix.sh"
windows_args "$(realpath "$4")" "$(realpath "$5")"
quiz=${windows_args[0]} driver=${windows_args[1]}

figures=()
[[ -n ${DESKTOP_TABLE_FIGURES:-} ]] && figures=(--figures "$DESKTOP_TABLE_FIGURES")
# The key's option per question, and the keyboard walk of the desktop tests
# (Enter and Space on a page's first focus, arrows choose; 70 points).
key=1,2,3,2,3,2,3,3,2,2
keys="keys:Return/space/Tab Tab Tab Return/Down Tab Return/Down Up Tab Return/Down Tab Return/Up Tab Return/Down Tab Return/Down Down Tab Return/Up Tab Return/Down Up Tab Return/Down Tab Return"

failed=()
# DESKTOP_TABLE_ONLY=<part of a walk's name>: only those walks.
walk() {
    local kind=$1 name=$2
    shift 2
    [[ $name == *"${DESKTOP_TABLE_ONLY:-}"* ]] || return 0
    [[ -z $group || $group == "$kind" ]] || return 0
    echo "--- $wm: $name"
    on_desktop --wm "$wm" /usr/bin/python3 "$here/desktop_turns.py" "$watch" "$drive" \
        --table "$wm" "${figures[@]}" "$@"
    local status=$?
    # A walk that failed half-way can leave a program of it running in the
    # prefix (quiz.exe that quiz_driver started): none may outlive its walk,
    # and the next walk's wait for the prefix to be idle would never end.
    wineserver -k 2>/dev/null
    wineserver -w
    [[ $status -eq 77 ]] && exit 77
    [[ $status -eq 0 ]] || failed+=("$name")
}
walk timed "mouse walk" --button 124,304 --mode press --answers "$key" --close none \
    -- wine "$driver" expect-score "$quiz" 100
walk untimed "keyboard walk" --mode "$keys" --close none -- wine "$driver" expect-score "$quiz" 70
walk untimed "double and triple clicks 30 and 250 ms apart" --button 124,304 \
    --mode clicks:2@30,3@30,2@250,3@250 -- wine "$quiz"
if [[ ${#failed[@]} -gt 0 ]]; then
    echo "FAILED on $wm: ${failed[*]}"
    exit 1
fi
echo "ok: quiz.exe on $wm: every walk"
