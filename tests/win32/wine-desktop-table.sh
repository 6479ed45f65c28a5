#!/usr/bin/env bash
# wine-desktop-table.sh X11_WATCH X11_DRIVE WM QUIZ.exe QUIZ_DRIVER.exe [GROUP]: the
# row of the desktop table for quiz.exe on window manager WM (session
# --wm): in one Wine prefix, each walk of desktop_turns.py --table WM on a
# desktop of its own: a mouse walk answering every question by the key
# with Shift typed 1 to 70 ms after each press, desktop_turns.py's keyboard walk,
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
# From the tests' fixture: the key's option per question, what it scores, and
# where the button is; and what the keyboard walk of the desktop tests scores.
fixture() { /usr/bin/python3 "$here/../fixture/quiz_fixture.py" "$@"; }
if ! key=$(fixture key-options) || ! all_right=$(fixture max-score) ||
    ! button=$(fixture centre Command1) ||
    ! keyboard_score=$(/usr/bin/python3 "$here/desktop_turns.py" --keyboard-score); then
    echo "FAIL: the tests' fixture cannot be read"
    exit 1
fi
key=${key// /,}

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
walk timed "mouse walk" --button "$button" --mode press --answers "$key" --close none \
    -- wine "$driver" expect-score "$quiz" "$all_right"
walk untimed "keyboard walk" --mode keyboard --close none \
    -- wine "$driver" expect-score "$quiz" "$keyboard_score"
walk untimed "double and triple clicks 30 and 250 ms apart" --button "$button" \
    --mode clicks:2@30,3@30,2@250,3@250 -- wine "$quiz"
if [[ ${#failed[@]} -gt 0 ]]; then
    echo "FAILED on $wm: ${failed[*]}"
    exit 1
fi
echo "ok: quiz.exe on $wm: every walk"
