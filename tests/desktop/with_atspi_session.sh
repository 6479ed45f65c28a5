#!/usr/bin/env bash
# with_atspi_session.sh PROGRAM CHECKER...: runs PROGRAM on a private X server
# (Xvfb) with its own session bus and accessibility bus, runs CHECKER (a
# command) against it, and exits with CHECKER's status. Exits 77 (skipped)
# when a tool it needs is not installed, never passing in its place; a tool
# that is there but fails to start is a failure.
set -uo pipefail

skip() { echo "skipped: $*" >&2; exit 77; }

if [[ "${1:-}" != --inside ]]; then
    for tool in dbus-run-session dbus-send Xvfb; do
        command -v "$tool" >/dev/null || skip "$tool is not installed"
    done
    /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"
    # The buses' sockets go to a runtime directory of this run alone, so that
    # runs side by side, or a desktop session of the same user, do not meet.
    XDG_RUNTIME_DIR=$(mktemp -d) || exit 1
    export XDG_RUNTIME_DIR
    exec dbus-run-session -- "$0" --inside "$@"
fi
shift
program=$1
shift

scratch=$(mktemp -d)
pids=()
# The program first, then the X server it is connected to.
cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null
        wait "${pids[i]}" 2>/dev/null
    done
    rm -rf "$scratch" "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT

# A free display: Xvfb writes the number it took once it accepts clients.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$scratch/display" 2>"$scratch/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do
    [[ -s "$scratch/display" ]] && break
    kill -0 "${pids[0]}" 2>/dev/null || break
    sleep 0.1
done
fail() { echo "FAIL: $*" >&2; exit 1; }
[[ -s "$scratch/display" ]] || fail "Xvfb did not start: $(tail -n 3 "$scratch/xvfb.log")"
export DISPLAY=":$(head -n 1 "$scratch/display")"

# The session bus starts the accessibility bus on the first call for it.
bus_up() {
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress >/dev/null 2>&1
}
for _ in $(seq 100); do
    bus_up && break
    sleep 0.1
done
bus_up || fail "the accessibility bus (org.a11y.Bus) did not start"

# Qt bridges to AT-SPI only when asked to, or when a screen reader is known
# to run; the first is the one a test can set.
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 "$program" &
pids+=($!)
"$@"
