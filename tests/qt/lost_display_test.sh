#!/usr/bin/env bash
# The quiz program whose display goes away under its window: the X server
# (x11) or the Wayland compositor (wayland) is killed while the window is up.
# The program must end by itself with status 1 and its own report on
# standard error, not Qt's English line, and without a signal or a core dump.
# Usage: lost_display_test.sh <quiz executable> x11|wayland
# Exits 77 (skipped) when the display server is not installed.
set -uo pipefail
quiz=$1 mode=$2

support=$(dirname "$(realpath "$0")")/../support
for part in common x11 wayland; do
    # shellcheck source=/dev/null
    source "$support/session.d/$part.sh"
done

case $mode in
x11)
    need Xvfb xdotool
    wanted="运行时错误：与 X11 显示服务器的连接已断开"
    qt_words="The X11 connection broke"
    ;;
wayland)
    need weston
    compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so" >/dev/null ||
        skip "Qt's Wayland plugin (qt6-wayland) is not installed"
    wanted="运行时错误：与 Wayland 合成器的连接已断开"
    qt_words="The Wayland connection broke"
    ;;
*) fail "unknown display kind '$mode'" ;;
esac

session_scratch
scratch=$SESSION_DIR
case $mode in
x11)
    start_xvfb
    server=$XVFB_PID
    unset QT_QPA_PLATFORM
    shown() { [[ -n $(xdotool search --name '^Form1$' 2>/dev/null) ]]; }
    ;;
wayland)
    private_runtime
    start_compositor weston 800x600
    server=$COMPOSITOR_PID
    export QT_QPA_PLATFORM=wayland
    # The compositor's record of the window the program made.
    shown() { grep -q 'xdg_toplevel@[0-9]*\.set_title("Form1")' "$COMPOSITOR_LOG"; }
    ;;
esac

"$quiz" >"$scratch/out" 2>"$scratch/err" &
program=$!
started "$program"
wait_until "no window Form1" $program "$scratch/err" shown

stop_pid "$server"
# It ends by itself; a program still there after 60 s is one that hangs.
for _ in $(seq 600); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$program" 2>/dev/null && fail "still running 60 s after its display went away"
wait "$program"
status=$?

errors=$(cat "$scratch/err")
[[ $status -eq 1 ]] || fail "status $status, wanted 1 (above 128: ended by a signal); stderr: $errors"
grep -qxF "$wanted" "$scratch/err" || fail "no line '$wanted' on stderr: $errors"
grep -qF "$qt_words" "$scratch/err" && fail "Qt's own line on stderr: $errors"
echo "lost $mode display: reported, status 1"
