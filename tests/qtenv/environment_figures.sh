#!/usr/bin/env bash
# environment_figures.sh <quiz> [seconds]: the figures behind the environment
# checks, for a report, not a test. Runs the program under its own Xvfb once
# for each environment value below, limited to 4 GiB of address space, for
# the given seconds (10) each, and prints a row each: exit status
# ("running": still running at the end, then stopped), peak RSS
# (/usr/bin/time -f %M), time from start to the mapped window, the window's
# size, and the first line of standard error. No session bus is named and
# the runtime folder is a fresh one, so that no run leaves anything behind.
set -uo pipefail
if [[ "${1:-}" != --inside ]]; then
    exec "$(dirname "$(realpath "$0")")/../support/session" --x11 -- "$0" --inside "$@"
fi
quiz=$(realpath "$2")
limit=${3:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/run"
printf '%-46s %-8s %9s %9s %11s  %s\n' value status 'peak KiB' window size stderr
while read -r row; do
    [[ -z "$row" || "$row" == \#* ]] && continue
    read -ra assignments <<<"$row"
    start=$(date +%s%N)
    env -u QT_QPA_PLATFORM DBUS_SESSION_BUS_ADDRESS=disabled: XDG_RUNTIME_DIR="$work/run" "${assignments[@]}" \
        /usr/bin/time -f %M -o "$work/peak" prlimit --as=$((4 << 30)) "$quiz" 2>"$work/err" &
    pid=$!
    shown=- size=-
    deadline=$((start + limit * 1000000000))
    # Left running to the limit, so that a growing peak shows.
    while kill -0 "$pid" 2>/dev/null && (($(date +%s%N) < deadline)); do
        if [[ "$shown" == - ]]; then
            window=$(xdotool search --onlyvisible --name '^Form1$' 2>/dev/null | head -n 1)
            if [[ -n "$window" ]]; then
                shown="$((($(date +%s%N) - start) / 1000000)) ms"
                size=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
            fi
        fi
        sleep 0.02
    done
    status=
    if kill -0 "$pid" 2>/dev/null; then
        pkill -KILL -P "$pid" 2>/dev/null
        status=running
    fi
    wait "$pid"
    status=${status:-$?}
    printf '%-46s %-8s %9s %9s %11s  %s\n' "$row" "$status" "$(tail -n 1 "$work/peak")" "$shown" \
        "$size" "$(grep -v '^Command' "$work/err" | head -n 1 | cut -c1-110)"
done <<'ROWS'
QT_SCALE_FACTOR=1
QT_SCALE_FACTOR=0
QT_SCALE_FACTOR=nan
QT_SCALE_FACTOR=inf
QT_SCALE_FACTOR=1e10
QT_SCALE_FACTOR=0.0001
QT_SCALE_FACTOR=-1
QT_SCALE_FACTOR=100
QT_SCALE_FACTOR=8
QT_SCALE_FACTOR=0.25
QT_FONT_DPI=5000
QT_FONT_DPI=768
QT_SCREEN_SCALE_FACTORS=100
QT_SCREEN_SCALE_FACTORS=0
QT_SCALE_FACTOR=8 QT_FONT_DPI=768
QT_QPA_PLATFORM=vnc
QT_QPA_PLATFORM=eglfs
QT_QPA_PLATFORM=minimal
QT_QPA_PLATFORM=vnc:size=800x600
QT_QPA_PLATFORM=wayland;xcb
QT_QPA_PLATFORM_PLUGIN_PATH=/nonexistent
QT_QPA_GENERIC_PLUGINS=tuiotouch
ROWS
