#!/usr/bin/env bash
# wine-bench.sh OUT_DIR RUNS TURNS DRIVER.exe QUIZ.exe BARE.exe
# Times the start-up and the page turn of quiz.exe and of the bare Win32
# window under Wine, on Xvfb with openbox as the window manager and Wine's X11
# driver managed, in one prefix made once, before any timing. Writes one figure a
# line to OUT_DIR/wine_{startup,turn}_{quiz,bare}. Exits 77 (skipped) when
# Wine or Xvfb cannot be had.
set -euo pipefail
[[ $# -eq 6 ]] || { echo "usage: wine-bench.sh OUT_DIR RUNS TURNS DRIVER.exe QUIZ.exe BARE.exe" >&2; exit 2; }
out=$1 runs=$2 turns=$3
source "$(dirname "$0")/../../tests/win32/wine-prefix.sh"
windows_args "$(realpath "$4")" "$(realpath "$5")" "$(realpath "$6")"
export out runs turns driver=${windows_args[0]} quiz=${windows_args[1]} bare=${windows_args[2]}

# time <mode> <program> <count> <file>: after a few runs that warm Wine's
# caches up, the figures of one mode and program to <file>.
time_program() {
    local mode=$1 program=$2 count=$3 file=$4
    echo "--- Wine: $mode $(basename "$file")" >&2
    wine "$driver" "$mode" "$program" 3 >/dev/null
    wine "$driver" "$mode" "$program" "$count" >"$out/$file"
    cat "$out/$file" | tr '\n' ' ' >&2
    echo >&2
}
export -f time_program
# On openbox, as on a user's desktop (tests/support/x11/with-desktop).
on_desktop --alone bash -c 'set -euo pipefail
time_program time-startup "$quiz" "$runs" wine_startup_quiz
time_program time-startup "$bare" "$runs" wine_startup_bare
time_program time-turn "$quiz" "$turns" wine_turn_quiz
time_program time-turn "$bare" "$turns" wine_turn_bare'
