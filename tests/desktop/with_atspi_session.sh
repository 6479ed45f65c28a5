#!/usr/bin/env bash
# with_atspi_session.sh [--wayland | --screen-reader] PROGRAM CHECKER...:
# runs PROGRAM on a private display with its own session bus and
# accessibility bus (tests/support/session), runs CHECKER (a command)
# against it, and exits with CHECKER's status. The display is an X server
# (Xvfb) by default; with --wayland a headless Wayland compositor (weston),
# whose protocol log CHECKER finds in $SESSION_DIR/weston.log; with
# --screen-reader an X server with a window manager (openbox) and the Orca
# screen reader, whose debug log CHECKER finds in $SESSION_DIR/orca.log.
# With --inside before PROGRAM, on the session bus the caller has instead of
# one of its own. Exits 77 (skipped) when a tool it needs is not installed,
# never passing in its place; a tool that is there but fails to start is a
# failure.
set -uo pipefail

skip() { echo "skipped: $*" >&2; exit 77; }

# --program PLATFORM PROGRAM CHECKER...: on the session, once the
# accessibility bus answers. Qt bridges to AT-SPI only when asked to, or when
# a screen reader is known to run; the first is the one a test can set.
if [[ "${1:-}" == --program ]]; then
    platform=$2 program=$3
    shift 3
    session_name=$(basename "$0")
    source "$(dirname "$(realpath "$0")")/../support/session.d/common.sh"
    source "$(dirname "$(realpath "$0")")/../support/session.d/buses.sh"
    wait_until "the accessibility bus (org.a11y.Bus) did not start" "" "" a11y_bus_up
    QT_QPA_PLATFORM=$platform QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 "$program" &
    started $!
    "$@"
    exit
fi

mode=x11
case "${1:-}" in
--wayland) mode=wayland; shift ;;
--screen-reader) mode=screen-reader; shift ;;
esac
parts=(--buses)
if [[ "${1:-}" == --inside ]]; then
    parts=()
    shift
fi

command -v dbus-send >/dev/null || skip "dbus-send is not installed"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"
platform=xcb
case $mode in
x11) parts+=(--x11) ;;
wayland)
    compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so" >/dev/null ||
        skip "Qt's Wayland plugin (qt6-wayland) is not installed"
    parts+=(--wayland weston --screen 800x600)
    platform=wayland
    ;;
screen-reader)
    command -v xdotool >/dev/null || skip "xdotool is not installed"
    parts+=(--x11 --wm openbox --orca)
    ;;
esac
exec "$(dirname "$(realpath "$0")")/../support/session" "${parts[@]}" -- \
    "$0" --program "$platform" "$@"
