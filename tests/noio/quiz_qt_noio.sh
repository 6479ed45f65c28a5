#!/usr/bin/env bash
# The Qt program quiz through whole walks on a real X server (Xvfb), driven
# by mouse clicks, under strace, in the environments a user may have: a
# session bus named or found in the runtime folder, or none at all (where
# D-Bus would autolaunch one), no runtime folder or a missing one, no home, a
# missing or a read-only one. In each it writes no file (nothing in a fresh
# home, per-user folders and temporary folder either), changes nothing on
# disk, opens no internet socket, starts no program and leaves nothing
# running (so the strace run ends), and reaches the session bus wherever one
# exists. It never opens a style sheet handed to it and does not honour
# -platform. Every walk ends on the same result page.
# Usage: quiz_qt_noio.sh <quiz> <close_window> <reap_leftovers>
set -uo pipefail
program=$(realpath "$1")
close_window=$(realpath "$2")
reap=$(realpath "$3")
here=$(dirname "$(realpath "$0")")
. "$here/noio.sh"

noio_require_ptrace
# Without dbus-launch a bus cannot be autolaunched, and the cases without a
# bus would pass without the fault being tried.
for tool in dbus-daemon dbus-launch; do
    command -v "$tool" >/dev/null ||
        { echo "FAIL: $tool is not installed (Debian dbus-daemon, dbus-x11)" >&2; exit 1; }
done
noio_fresh_home
noio_self_check
out=$NOIO_DIR/out
stylesheet=$NOIO_DIR/given.qss
echo '* { background: rgb(255, 0, 0); }' >"$stylesheet"

# Two private session buses, one named by its address and one at the bus
# socket of a runtime folder, each keeping what it writes in a folder of its
# own; stopped at the end.
named_bus=$NOIO_DIR/bus/named
user_runtime=$NOIO_DIR/user-runtime
mkdir -p "$NOIO_DIR/bus" "$NOIO_DIR/daemon"
mkdir -m 700 "$user_runtime"
buses=()
stop_buses() {
    local pid
    for pid in "${buses[@]}"; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    [[ -n "${NOIO_KEEP:-}" ]] || rm -rf "$NOIO_DIR"
}
trap stop_buses EXIT
start_bus() {
    HOME=$NOIO_DIR/daemon XDG_RUNTIME_DIR=$NOIO_DIR/daemon \
        dbus-daemon --session --nofork --nopidfile --address="unix:path=$1" >/dev/null 2>&1 &
    buses+=($!)
    local _
    for _ in $(seq 200); do
        [[ -S "$1" ]] && return 0
        kill -0 "${buses[-1]}" 2>/dev/null || break
        sleep 0.05
    done
    echo "FAIL: dbus-daemon did not listen at $1" >&2
    exit 1
}
start_bus "$named_bus"
start_bus "$user_runtime/bus"

# The read-only home is read-only for an ordinary user; root is let write
# anywhere, so root runs that walk as nobody where it can.
read_only_home=$NOIO_DIR/read-only-home
mkdir -m 555 "$read_only_home"
as_other=()
if [[ $(id -u) -eq 0 ]] && command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; then
    as_other=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
    chmod 755 "$NOIO_DIR"
    # A checkout in root's home is out of nobody's reach: every walk runs a
    # copy of the program from the test's own folder instead.
    if ! "${as_other[@]}" test -x "$program"; then
        install -m 755 "$program" "$NOIO_DIR/quiz"
        program=$NOIO_DIR/quiz
    fi
fi

# walk.sh <name> <out> <close_window> <command...>: one whole walk of the
# command under strace, every question answered by the key, the result page
# grabbed to <name>.ppm and then closed.
cat >"$out/walk.sh" <<'INNER'
set -uo pipefail
name=$1 out=$2 close_window=$3
shift 3
. "$(dirname "$0")/noio.sh"
. "$(dirname "$0")/fixture.sh"
NOIO_DIR=$(dirname "$out")
noio_trace "$out/$name.trace" "$@" 2>"$out/$name.err" &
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
window=none
for ((page = 0; page <= result_page; ++page)); do
    window=$(next_window "$window") || { echo "$name: no window for page $page"; exit 1; }
    if ((page >= first_question && page < result_page)); then
        click "$window" ${option_marks[${key[page - first_question]} - 1]}
    fi
    # Pages 0 and 1 have nothing else to click: the next press lands
    # elsewhere on the button, or the quick pair would be one double click.
    if ((page < result_page)); then
        if ((page % 2)); then click "$window" $button_elsewhere; else click "$window" $button; fi
    fi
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
# The pages, the key and where to click ("X Y"), from the tests' fixture, for
# walk.sh.
fixture() { /usr/bin/python3 "$here/../fixture/quiz_fixture.py" "$@" | tr , ' '; }
if ! first_question=$(fixture first-question) || ! result_page=$(fixture result-page) ||
    ! key=$(fixture key-options) || ! marks=$(for o in 1 2 3; do fixture mark Option$o; done) ||
    ! button=$(fixture centre Command1) || ! button_elsewhere=$(fixture elsewhere Command1); then
    echo "FAIL: the tests' fixture cannot be read" >&2
    exit 1
fi
mapfile -t marks <<<"$marks"
{
    printf 'first_question=%q result_page=%q\n' "$first_question" "$result_page"
    printf 'key=(%s)  # the option that scores, a question, 1 to 3\n' "$key"
    printf 'option_marks=(%q %q %q)\n' "${marks[@]}"
    printf 'button=%q button_elsewhere=%q\n' "$button" "$button_elsewhere"
} >"$out/fixture.sh"

# The walks: name, the session bus it may reach (named, the runtime
# folder's, or none), then how its environment differs from the fresh home
# (-NAME unsets NAME; @ is the scratch folder), then "--" and the command
# line. Where the home changes, the per-user folders follow from it.
rows=$(cat <<'ROWS'
plain            named
args             named    -- -stylesheet @/given.qss -platform xyz --help -reverse
no-bus           none
user-bus         runtime  XDG_RUNTIME_DIR=@/user-runtime
no-runtime       none     -XDG_RUNTIME_DIR
missing-runtime  named    XDG_RUNTIME_DIR=@/absent-runtime
no-home          none     -HOME -XDG_RUNTIME_DIR
missing-home     none     HOME=@/absent-home
read-only-home   none     HOME=@/read-only-home
ROWS
)
per_user=(-XDG_CACHE_HOME -XDG_CONFIG_HOME -XDG_DATA_HOME -XDG_STATE_HOME)

# command_for <bus> <changes...> [-- <arguments...>]: the traced command of
# one walk, each word ended by a NUL.
command_for() {
    local bus=$1 word changes=() args=() in_args=
    shift
    for word in "$@"; do
        if [[ -n $in_args ]]; then
            args+=("${word//@/$NOIO_DIR}")
        elif [[ $word == -- ]]; then
            in_args=yes
        else
            changes+=("$word")
        fi
    done
    local who=()
    [[ " ${changes[*]} " == *" HOME=@/read-only-home "* ]] && who=("${as_other[@]}")
    [[ " ${changes[*]} " == *" HOME="* || " ${changes[*]} " == *" -HOME "* ]] &&
        changes=("${per_user[@]}" "${changes[@]}")
    local unset=(-u QT_QPA_PLATFORM -u DBUS_SESSION_BUS_ADDRESS) set=(TMPDIR="$NOIO_DIR/tmp")
    [[ $bus == named ]] && set+=(DBUS_SESSION_BUS_ADDRESS="unix:path=$named_bus")
    for word in "${changes[@]}"; do
        word=${word//@/$NOIO_DIR}
        if [[ $word == -* ]]; then unset+=(-u "${word#-}"); else set+=("$word"); fi
    done
    printf '%s\0' "$reap" "${who[@]}" env "${unset[@]}" "${set[@]}" "$program" "${args[@]}"
}

names=()
while read -r name bus changes; do
    names+=("$name")
    read -ra changes <<<"$changes"
    command_for "$bus" "${changes[@]}" >"$out/$name.command"
done <<<"$rows"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# Every walk, even after one has failed, so that the report covers them all:
# each on an X server of its own, one at once for every two processors. A
# walk judges the result page painted once two grabs 0.1 s apart agree: a
# loaded machine can show the last page's pixels that long.
# walk <name>: one walk, its output to <name>.log, its status to <name>.status.
walk() {
    local command
    mapfile -d "" command <"$out/$1.command"
    QT_QPA_PLATFORM= "$here/../support/session" --x11 -- \
        bash "$out/walk.sh" "$1" "$out" "$close_window" "${command[@]}" >"$out/$1.log" 2>&1
    echo $? >"$out/$1.status"
}
# Waits name the walks: the session buses run on.
slots=$(($(nproc) / 2))
((slots > 0)) || slots=1
walks=()
for name in "${names[@]}"; do
    ((${#walks[@]} < slots)) || wait -n "${walks[@]}"
    walk "$name" &
    walks+=($!)
    running=()
    for pid in "${walks[@]}"; do
        kill -0 "$pid" 2>/dev/null && running+=("$pid")
    done
    walks=("${running[@]}")
done
wait "${walks[@]}"
for name in "${names[@]}"; do
    [[ $(cat "$out/$name.status" 2>/dev/null) == 0 ]] || fail "$(cat "$out/$name.log")"
done
while read -r name bus _; do
    trace=$out/$name.trace
    [[ -s "$trace" ]] || continue
    if [[ $name == args ]]; then
        (noio_expect_clean "$trace" "$stylesheet") || fail "$name: see above"
    else
        (noio_expect_clean "$trace") || fail "$name: see above"
    fi
    started=$(noio_started "$trace" | grep -v -x -F -e "$reap" -e "$program" |
        grep -v -E '/(env|setpriv)$')
    [[ -z "$started" ]] || fail "$name: the program started $started"
    socket=
    [[ $bus == named ]] && socket=$named_bus
    [[ $bus == runtime ]] && socket=$user_runtime/bus
    if [[ -n "$socket" ]] && ! grep -q "connect(.*sun_path=\"$socket\"" "$trace"; then
        fail "$name: the program did not reach the session bus at $socket"
    fi
    differing=$(compare -metric AE "$out/plain.ppm" "$out/$name.ppm" null: 2>&1)
    [[ "$differing" == 0 || ! -f "$out/$name.ppm" ]] || fail "$name: the result page differs from plain's ($differing pixels)"
done <<<"$rows"

noio_expect_nothing_written
for path in absent-runtime absent-home; do
    [[ ! -e "$NOIO_DIR/$path" ]] || fail "$NOIO_DIR/$path was made"
done
left=$(find "$read_only_home" -mindepth 1; find "$user_runtime" -mindepth 1 ! -path "$user_runtime/bus")
[[ -z "$left" ]] || fail "files were left behind: $left"
[[ $failures -eq 0 ]] || exit 1
echo "quiz: no file written, nothing changed, no network, no process left, in ${#names[@]} environments; the command line ignored"
