#!/usr/bin/env bash
# The quiz program as a process: it takes no command line (so Qt's own
# options change nothing), and without a display it ends with a message
# instead of a crash. Usage: program_test.sh <quiz executable>
set -uo pipefail
quiz=$1
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb xdotool import convert; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# expect_clean_end <name> <wanted stderr text> <env args...>: the program ends
# at once with the no-display status and says why, without a core dump.
expect_clean_end() {
    local name=$1 wanted=$2
    shift 2
    env "$@" "$quiz" >"$work/out" 2>"$work/err"
    local status=$?
    [[ $status -eq 2 ]] || fail "$name: status $status, wanted 2"
    grep -q "$wanted" "$work/err" || fail "$name: no '$wanted' on stderr: $(cat "$work/err")"
}

expect_clean_end "no display" "no display to open the window on" \
    -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM
expect_clean_end "no such platform" "cannot open a window" \
    -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xyz

# Under a real X server: -platform would end the program at once and the
# style sheet would paint the window red, if Qt were handed them.
printf '* { background: rgb(255, 0, 0); }\n' >"$work/red.qss"
cat >"$work/x11.sh" <<'INNER'
set -uo pipefail
quiz=$1 sheet=$2 shot=$3
env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY "$quiz" -platform xyz -stylesheet "$sheet" \
    2>"$shot.err" &
pid=$!
window=""
for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || break
    window=$(xdotool search --name '^Form1$' 2>/dev/null | head -n 1)
    [[ -n "$window" ]] && break
    sleep 0.1
done
if [[ -z "$window" ]]; then
    if kill -0 "$pid" 2>/dev/null; then
        kill "$pid"
        echo "no window Form1 within 30 s: $(cat "$shot.err")"
    else
        wait "$pid"
        echo "ended with status $? before showing its window: $(cat "$shot.err")"
    fi
    exit 1
fi
# Wait for the first paint: until then the window reads black.
colour="srgb(0,0,0)"
for _ in $(seq 300); do
    sleep 0.1
    import -window "$window" "$shot" 2>/dev/null &&
        colour=$(convert "$shot" -format '%[pixel:p{4,4}]' info:)
    [[ "$colour" != "srgb(0,0,0)" ]] && break
done
kill "$pid"
if [[ "$colour" == "srgb(0,0,0)" ]]; then
    echo "the window was never painted within 30 s"
    exit 1
fi
wait "$pid" 2>/dev/null
if [[ "$colour" == "srgb(255,0,0)" || "$colour" == "red" ]]; then
    echo "the style sheet from the command line was applied"
    exit 1
fi
INNER
if ! message=$("$here/../support/session" --x11 -- \
    bash "$work/x11.sh" "$quiz" "$work/red.qss" "$work/shot.png" 2>&1); then
    fail "Qt options on the command line: $message"
fi

[[ $failures -eq 0 ]] || exit 1
echo "program: all passed"
