#!/usr/bin/env bash
# The Qt program under environment values that would hang it, take memory
# without bound, or load a display platform it does not support, and under
# display DPI settings (the X resource Xft.dpi) that would do the same: each
# row runs the real program on Xvfb, with a memory limit, and expects either
# its window at the size the values allow (508x352 logical pixels, times a
# sane scale factor) with the number of one-line warnings given, or the
# refusal: one line on standard error and status 2, no window.
# Usage: environment_test.sh <quiz> <close_window> <reap_leftovers> [sanitized]
set -uo pipefail
here=$(dirname "$(realpath "$0")")
if [[ "${1:-}" != --inside ]]; then
    for tool in Xvfb xdotool xprop prlimit; do
        command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed" >&2; exit 77; }
    done
    exec "$here/../support/session" --x11 -- "$0" --inside "$@"
fi
quiz=$(realpath "$2") close_window=$(realpath "$3") reap_leftovers=$(realpath "$4")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A regression must fail here, not take the machine's memory: an address
# space limit, or for AddressSanitizer (which reserves terabytes of address
# space) its own limit on resident memory. The window at 8x takes 80 MB.
limit=(prlimit --as=$((2 << 30)))
if [[ "${5:-}" == sanitized ]]; then
    limit=()
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}hard_rss_limit_mb=1024"
fi
# Long enough for a sanitized start on a busy machine; only a hang gets there.
wait_steps=600 # of 0.05 s

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# run_row <expected> <assignments...>: expected is "refused", or
# "<width>x<height>/<warnings>"; an assignment to Xft.dpi sets that X
# resource for the run.
run_row() {
    local expected=$1
    shift
    local name="$*" word assignments=() resources=
    for word in "$@"; do
        if [[ $word == Xft.* ]]; then
            resources+="${word%%=*}:	${word#*=}"$'\n'
        else
            assignments+=("$word")
        fi
    done
    xprop -root -remove RESOURCE_MANAGER
    [[ -z "$resources" ]] ||
        xprop -root -format RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "$resources"
    env -u QT_QPA_PLATFORM -u QT_SCALE_FACTOR -u QT_SCREEN_SCALE_FACTORS -u QT_FONT_DPI \
        -u QT_ENABLE_HIGHDPI_SCALING -u WAYLAND_DISPLAY "${assignments[@]}" "${limit[@]}" \
        "$reap_leftovers" "$quiz" 2>"$work/err" &
    local pid=$! window= step
    for ((step = 0; step < wait_steps; step++)); do
        window=$(xdotool search --onlyvisible --name '^Form1$' 2>/dev/null | head -n 1)
        [[ -n "$window" ]] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    local size=
    if [[ -n "$window" ]]; then
        size=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
        "$close_window" "$window"
    elif kill -0 "$pid" 2>/dev/null; then
        kill -TERM "$pid" # reap_leftovers ends the program and what it started
        wait "$pid" 2>/dev/null
        fail "$name: neither a window nor an end within $((wait_steps / 20)) s"
        return
    fi
    wait "$pid"
    local status=$?
    local said err
    said=$(grep -c '^quiz: ' "$work/err")
    err=$(head -c 400 "$work/err")
    if [[ "$expected" == refused ]]; then
        [[ -z "$window" ]] || fail "$name: a window came up, wanted a refusal"
        [[ $status -eq 2 ]] || fail "$name: status $status, wanted 2"
        if [[ $(wc -l <"$work/err") -ne 1 ]] || ! grep -q '^quiz: cannot open a window: ' "$work/err"; then
            fail "$name: wanted the one refusal line, got: $err"
        fi
        return
    fi
    [[ $status -eq 0 ]] || fail "$name: status $status: $err"
    [[ "$size" == "${expected%/*}" ]] || fail "$name: the window is ${size:-not shown}, wanted ${expected%/*}"
    [[ "$said" == "${expected#*/}" ]] ||
        fail "$name: $said warnings, wanted ${expected#*/}: $err"
}

while read -r expected assignments; do
    [[ -z "$expected" || "$expected" == \#* ]] && continue
    read -ra assignments <<<"$assignments"
    run_row "$expected" "${assignments[@]}"
done <<'ROWS'
# expected       the environment
508x352/0        QT_SCALE_FACTOR=1
1016x704/0       QT_SCALE_FACTOR=2
127x88/0         QT_SCALE_FACTOR=0.25
4064x2816/0      QT_SCALE_FACTOR=8
508x352/1        QT_SCALE_FACTOR=0
508x352/1        QT_SCALE_FACTOR=nan
508x352/1        QT_SCALE_FACTOR=inf
508x352/1        QT_SCALE_FACTOR=1e10
508x352/1        QT_SCALE_FACTOR=0.0001
508x352/1        QT_SCALE_FACTOR=-1
508x352/1        QT_SCALE_FACTOR=100
1016x704/0       QT_FONT_DPI=192
508x352/1        QT_FONT_DPI=5000
1016x704/0       QT_SCREEN_SCALE_FACTORS=2
508x352/1        QT_SCREEN_SCALE_FACTORS=100
508x352/1        QT_SCALE_FACTOR=8 QT_FONT_DPI=768
508x352/0        QT_QPA_PLATFORM=xcb
508x352/0        QT_QPA_PLATFORM=wayland;xcb
508x352/1        QT_PLUGIN_PATH=/nonexistent
508x352/1        QT_QPA_PLATFORM_PLUGIN_PATH=/nonexistent
508x352/1        QT_QPA_GENERIC_PLUGINS=tuiotouch
refused          QT_QPA_PLATFORM=vnc
refused          QT_QPA_PLATFORM=vnc:size=800x600
refused          QT_QPA_PLATFORM=eglfs
refused          QT_QPA_PLATFORM=minimal
refused          QT_QPA_PLATFORM=linuxfb
refused          QT_QPA_PLATFORM=wayland;vnc
refused          QT_QPA_PLATFORM=xcb:foo
1016x704/0       Xft.dpi=192
refused          Xft.dpi=5000
refused          QT_SCALE_FACTOR=8 Xft.dpi=192
508x352/0        QT_ENABLE_HIGHDPI_SCALING=0 Xft.dpi=5000
ROWS

[[ $failures -eq 0 ]] || exit 1
echo "environment: every value bounded, the window at its size or refused in one line"
