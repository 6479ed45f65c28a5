#!/usr/bin/env bash
# The quiz program whose display goes away under its window: the X server
# (x11) or the Wayland compositor (wayland) is killed while the window is up.
# The program must end by itself with status 1 and its own report on
# standard error, not Qt's English line, and without a signal or a core dump.
# Usage: lost_display_test.sh <quiz executable> x11|wayland
# Exits 77 (skipped) when the display server is not installed.
set -uo pipefail
quiz=$1 mode=$2

skip() { echo "skipped: $*" >&2; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

case $mode in
x11)
    command -v Xvfb >/dev/null || skip "Xvfb is not installed"
    command -v xdotool >/dev/null || skip "xdotool is not installed"
    wanted="运行时错误：与 X11 显示服务器的连接已断开"
    qt_words="The X11 connection broke"
    ;;
wayland)
    command -v weston >/dev/null || skip "weston is not installed"
    compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so" >/dev/null ||
        skip "Qt's Wayland plugin (qt6-wayland) is not installed"
    wanted="运行时错误：与 Wayland 合成器的连接已断开"
    qt_words="The Wayland connection broke"
    ;;
*) fail "unknown display kind '$mode'" ;;
esac

scratch=$(mktemp -d) || exit 1
server="" program=""
cleanup() {
    for pid in $program $server; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

# wait_until <what> <pid> <log> <command...>: polls the command until it
# succeeds; fails, showing the end of the log, once process pid has ended or
# after 60 s, a bound that only ends a wait that would never end.
wait_until() {
    local what=$1 pid=$2 log=$3 _
    shift 3
    for _ in $(seq 600); do
        "$@" && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    fail "$what: $(tail -n 5 "$log" 2>/dev/null)"
}

case $mode in
x11)
    Xvfb -displayfd 3 -nolisten tcp 3>"$scratch/display" 2>"$scratch/server.log" &
    server=$!
    wait_until "Xvfb did not start" $server "$scratch/server.log" test -s "$scratch/display"
    export DISPLAY=":$(head -n 1 "$scratch/display")"
    unset WAYLAND_DISPLAY QT_QPA_PLATFORM
    shown() { [[ -n $(xdotool search --name '^Form1$' 2>/dev/null) ]]; }
    ;;
wayland)
    export XDG_RUNTIME_DIR=$scratch/runtime
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    export WAYLAND_DISPLAY=quiz-lost-$$ QT_QPA_PLATFORM=wayland
    unset DISPLAY
    weston --backend=headless-backend.so --use-pixman --width=800 --height=600 \
        --socket="$WAYLAND_DISPLAY" --idle-time=0 --log="$scratch/server.log" \
        --logger-scopes=log,proto >"$scratch/server.out" 2>&1 &
    server=$!
    weston_up() {
        [[ -S $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY ]] && grep -q "desktop-shell.so" "$scratch/server.log"
    }
    wait_until "weston did not start" $server "$scratch/server.out" weston_up
    # The compositor's record of the window the program made.
    shown() { grep -q 'xdg_toplevel@[0-9]*\.set_title("Form1")' "$scratch/server.log"; }
    ;;
esac

"$quiz" >"$scratch/out" 2>"$scratch/err" &
program=$!
wait_until "no window Form1" $program "$scratch/err" shown

kill "$server"
wait "$server" 2>/dev/null
server=""
# It ends by itself; a program still there after 60 s is one that hangs.
for _ in $(seq 600); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$program" 2>/dev/null && fail "still running 60 s after its display went away"
wait "$program"
status=$?
program=""

errors=$(cat "$scratch/err")
[[ $status -eq 1 ]] || fail "status $status, wanted 1 (above 128: ended by a signal); stderr: $errors"
grep -qxF "$wanted" "$scratch/err" || fail "no line '$wanted' on stderr: $errors"
grep -qF "$qt_words" "$scratch/err" && fail "Qt's own line on stderr: $errors"
echo "lost $mode display: reported, status 1"
