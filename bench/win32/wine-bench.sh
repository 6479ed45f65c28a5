#!/usr/bin/env bash
# wine-bench.sh OUT_DIR RUNS TURNS DRIVER.exe QUIZ.exe BARE.exe
# Times the start-up and the page turn of quiz.exe and of the bare Win32
# window under Wine, on Xvfb with openbox as the window manager and Wine's X11
# driver managed, in one prefix made once, before any timing, the two programs
# taking turns. Writes one figure a line to
# OUT_DIR/wine_{startup,turn}_{quiz,bare}. Exits 77 (skipped) when Wine or
# Xvfb cannot be had.
set -euo pipefail
[[ $# -eq 6 ]] || { echo "usage: wine-bench.sh OUT_DIR RUNS TURNS DRIVER.exe QUIZ.exe BARE.exe" >&2; exit 2; }
out=$1 runs=$2 turns=$3
source "$(dirname "$0")/../../tests/win32/wine-prefix.sh"
windows_args "$(realpath "$4")" "$(realpath "$5")" "$(realpath "$6")"
export out runs turns driver=${windows_args[0]} quiz=${windows_args[1]} bare=${windows_args[2]}
# A whole quiz's turns: from the first page to the result page (the tests' fixture).
quiz_turns=$(python3 "$(dirname "$0")/../../tests/fixture/quiz_fixture.py" result-page)
export quiz_turns

# time_both <mode> <count> <each> <name>: after a few untimed runs of each
# that warm Wine's caches up, <count> figures of quiz.exe and of the bare
# window, <each> at a time, the two programs taking turns so that a change in
# the machine's load reaches both alike; to wine_<name>_{quiz,bare}.
time_both() {
    local mode=$1 count=$2 each=$3 name=$4 done=0
    echo "--- Wine: $mode, quiz.exe and the bare window in turn" >&2
    wine "$driver" "$mode" "$quiz" 3 >/dev/null
    wine "$driver" "$mode" "$bare" 3 >/dev/null
    : >"$out/wine_${name}_quiz"
    : >"$out/wine_${name}_bare"
    while ((done < count)); do
        local n=$((count - done < each ? count - done : each)) program
        for program in quiz bare; do
            # The driver says on standard output why it failed.
            if ! wine "$driver" "$mode" "${!program}" "$n" >"$out/wine_one"; then
                echo "wine-bench: $mode of $program failed:" >&2
                cat "$out/wine_one" >&2
                return 1
            fi
            cat "$out/wine_one" >>"$out/wine_${name}_$program"
        done
        done=$((done + n))
    done
    rm -f "$out/wine_one"
    for program in quiz bare; do
        echo "$program: $(tr '\n' ' ' <"$out/wine_${name}_$program")" >&2
    done
}
export -f time_both
# On openbox, as on a user's desktop (tests/support/session). One
# start at a time; the turns a whole quiz at a time.
on_desktop --alone bash -c 'set -euo pipefail
time_both time-startup "$runs" 1 startup
time_both time-turn "$turns" "$quiz_turns" turn'
