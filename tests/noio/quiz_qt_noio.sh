#!/usr/bin/env bash
# The Qt program quiz through a whole walk on a real X server (Xvfb), driven
# by mouse clicks, under strace: it writes no file (nothing in a fresh home
# and per-user folders either), changes nothing on disk, opens no internet
# socket, never opens a style sheet handed to it, and does not honour
# -platform. Both walks end on the same result page.
# Usage: quiz_qt_noio.sh <quiz> <close_window>
set -uo pipefail
program=$(realpath "$1")
close_window=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
. "$here/noio.sh"

noio_require_ptrace
noio_fresh_home
noio_self_check
out=$NOIO_DIR/out
stylesheet=$NOIO_DIR/given.qss
echo '* { background: rgb(255, 0, 0); }' >"$stylesheet"

# walk <name> <args...>: one whole walk, every question answered by the key,
# the result page grabbed to <name>.ppm and then closed.
cat >"$out/walk.sh" <<'INNER'
set -uo pipefail
name=$1 out=$2 program=$3 close_window=$4
shift 4
. "$(dirname "$0")/noio.sh"
NOIO_DIR=$(dirname "$out")
# No session bus: with dbus-x11 installed, libdbus would start one for the
# display, and strace would wait on that daemon after the program has ended.
noio_trace "$out/$name.trace" env -u QT_QPA_PLATFORM \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$NOIO_DIR/no-session-bus" \
    "$program" "$@" 2>"$out/$name.err" &
pid=$!
# next_window <old id>: the visible Form1 window other than the old one.
next_window() {
    local id tries=0
    while ((tries++ < 300)); do
        id=$(xdotool search --onlyvisible --name '^Form1$' 2>/dev/null | grep -vx "$1" | head -n 1)
        [[ -n "$id" ]] && { echo "$id"; return 0; }
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    return 1
}
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
key=(1 2 3 2 3 2 3 3 2 2)   # the key's option per question
window=none
for page in $(seq 0 12); do
    window=$(next_window "$window") || { echo "$name: no window for page $page"; exit 1; }
    if ((page >= 2 && page <= 11)); then
        option=${key[page - 2]}
        click "$window" 40 $((104 + 56 * (option - 1) + 20))
    fi
    # Pages 0 and 1 have nothing else to click: the next press lands
    # elsewhere on the button, or the quick pair would be one double click.
    ((page < 12)) && click "$window" $((page % 2 ? 96 : 124)) 304
done
# The result page is painted once two grabs in a row agree and show more
# than one colour.
shot=$out/$name.ppm
settled=
for _ in $(seq 100); do
    import -window "$window" "ppm:$shot.next"
    if [[ -f $shot ]] && cmp -s "$shot" "$shot.next" &&
        (($(identify -format %k "$shot") > 1)); then
        settled=yes
        break
    fi
    mv "$shot.next" "$shot"
    sleep 0.1
done
[[ -n $settled ]] || { echo "$name: the result page never settled"; exit 1; }
"$close_window" "$window"
wait "$pid"
status=$?
[[ $status -eq 0 ]] || { echo "$name: ended with status $status: $(cat "$out/$name.err")"; exit 1; }
INNER
cp "$here/noio.sh" "$out/noio.sh"

if ! message=$(QT_QPA_PLATFORM= "$here/../support/with-xvfb" bash -c '
        bash "$1/walk.sh" plain "$1" "$2" "$3" &&
        bash "$1/walk.sh" args "$1" "$2" "$3" -stylesheet "$4" -platform xyz --help -reverse' \
        walks "$out" "$program" "$close_window" "$stylesheet" 2>&1); then
    echo "FAIL: $message" >&2
    exit 1
fi

noio_expect_clean "$out/plain.trace"
noio_expect_clean "$out/args.trace" "$stylesheet"
noio_expect_nothing_written

differing=$(compare -metric AE "$out/plain.ppm" "$out/args.ppm" null: 2>&1)
if [[ "$differing" != 0 ]]; then
    echo "FAIL: the command line changed the result page ($differing pixels differ)" >&2
    exit 1
fi
echo "quiz: no file written, nothing changed, no network; the command line ignored"
